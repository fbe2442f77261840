/*
 * Masks secrets in text bound for the log. withSecretParametersHidden walks the text one character
 * at a time. Where a secret name starts a parameter and is followed by '=', it copies the name and
 * '=' and puts hiddenText in place of the value. headerLineForLog splits a header at its colon and
 * chooses credential, cookie or parameter masking by the header name.
 */
#include "HiddenSecrets.h"

#include "TextRules.h"

#include <algorithm>
#include <array>

namespace sentrovel {

namespace {

constexpr std::array<std::string_view, 4> secretParameters = {"accesskey", "key", "pass", "password"};
// Length of "accesskey", the longest name above; the search for '=' reaches no further than this
// past a candidate start.
constexpr std::size_t longestSecretName = 9;
constexpr std::size_t sessionIdShown = 4;

bool isSecretParameter(std::string_view name) {
    return std::any_of(secretParameters.begin(), secretParameters.end(),
                       [name](std::string_view secret) { return equalsIgnoringCase(name, secret); });
}

bool startsParameter(char c) {
    return c == '?' || c == '&' || c == ';' || c == ' ';
}

// A blank or ';' ends a value only in EndValues mode, while '&' and '#' always do.
bool endsValue(char c, Blanks blanks) {
    return c == '&' || c == '#' || (blanks == Blanks::EndValues && (c == ';' || c == ' '));
}

// "Name: value" split at the first colon, the value without its leading blanks.
std::pair<std::string_view, std::string_view> headerParts(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return {{}, line};
    std::string_view value = line.substr(colon + 1);
    // On an all-blank value find_first_not_of gives npos, and min caps it at the size so the whole
    // value is dropped.
    value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
    return {line.substr(0, colon), value};
}

std::string cookiesHidden(std::string_view value) {
    std::string shown;
    while (!value.empty()) {
        const std::size_t end = std::min(value.find(';'), value.size());
        const std::string_view cookie = value.substr(0, end);
        const std::size_t equals = cookie.find('=');
        shown.append(cookie.substr(0, equals));
        // A cookie without '=' is copied as it is; one with '=' keeps its name and loses its
        // value.
        if (equals != std::string_view::npos)
            shown.append("=").append(hiddenText);
        if (end == value.size())
            break;
        shown.append(";");
        value.remove_prefix(end + 1);
    }
    return shown;
}

std::string credentialsHidden(std::string_view value) {
    const std::size_t blank = value.find(' ');
    // Keeps the scheme and its blank ("Basic "); a value with no blank is hidden whole.
    return std::string(value.substr(0, blank == std::string_view::npos ? 0 : blank + 1)) +
           std::string(hiddenText);
}

} // namespace

std::string withSecretParametersHidden(std::string_view text, Blanks blanks) {
    std::string shown;
    std::size_t at = 0;
    while (at < text.size()) {
        // Only as far as the longest secret name: a long line is read once, not once per blank.
        const std::size_t equals = text.substr(0, at + longestSecretName + 1).find('=', at);
        // A name counts only at the text's start or after a separator, so "monkey=1" is not taken
        // for "key=".
        const bool secret = (at == 0 || startsParameter(text[at - 1])) && equals != std::string_view::npos &&
                            isSecretParameter(text.substr(at, equals - at));
        if (!secret) {
            shown += text[at++];
            continue;
        }
        std::size_t valueEnd = equals + 1;
        while (valueEnd < text.size() && !endsValue(text[valueEnd], blanks))
            ++valueEnd;
        shown.append(text.substr(at, equals + 1 - at));
        // An empty value stays empty: "key=&" is logged as it is.
        if (valueEnd > equals + 1)
            shown.append(hiddenText);
        // Resumes at the character that ended the value, so that separator is checked and copied
        // in turn.
        at = valueEnd;
    }
    return shown;
}

std::string headerLineForLog(std::string_view line) {
    const auto [name, value] = headerParts(line);
    // value is a suffix of line, so head is the name, the colon and the blanks; a line with no
    // colon gives an empty head.
    const std::string_view head = line.substr(0, line.size() - value.size());
    if (equalsIgnoringCase(name, "Authorization") || equalsIgnoringCase(name, "Proxy-Authorization"))
        return std::string(head) + credentialsHidden(value);
    if (equalsIgnoringCase(name, "Cookie"))
        return std::string(head) + cookiesHidden(value);
    return withSecretParametersHidden(line);
}

std::string sessionIdForLog(std::string_view id) {
    return std::string(id.substr(0, sessionIdShown)) + std::string(hiddenText);
}

} // namespace sentrovel
