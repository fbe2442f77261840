/*
 * Answers lookups on a parsed request. Header lookups scan HeaderLines in order: nameAt takes the
 * text before the first colon, lineHasName compares it case-insensitively, and valueAt returns the
 * value with any indented continuation lines folded in. Parameter lookups hand the decoded
 * Parameters list to namespace-level helpers, and cookie lookups stop after a given count of
 * matches.
 */
#include "HttpRequest.h"

#include "UrlDecoding.h"
#include "base/TextRules.h"

namespace sentrovel {

namespace {
bool isContinuation(const std::string& line) {
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}
} // namespace

std::optional<std::string_view> HttpRequest::nameAt(std::size_t index) const {
    const std::string_view line = HeaderLines[index];
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    return line.substr(0, colon);
}

bool HttpRequest::lineHasName(std::size_t index, std::string_view name) const {
    const std::optional<std::string_view> lineName = nameAt(index);
    return lineName && equalsIgnoringCase(*lineName, name);
}

std::string_view HttpRequest::valueAt(std::size_t index, std::string& joined) const {
    const std::string_view line = HeaderLines[index];
    // Requires a line with a colon, as nameAt checks; the value is everything after the first
    // colon, with blanks trimmed.
    const std::string_view value = trimmedBlanks(line.substr(line.find(':') + 1));
    const auto continues = [this](std::size_t next) {
        return next < HeaderLines.size() && isContinuation(HeaderLines[next]);
    };
    // With no continuation the result views the line itself and `joined` is untouched; otherwise
    // "Accept: a" followed by " b" yields "a b" in `joined`.
    if (!continues(index + 1))
        return value;
    joined = value;
    for (std::size_t next = index + 1; continues(next); ++next)
        joined.append(" ").append(trimmedBlanks(HeaderLines[next]));
    return joined;
}

std::string HttpRequest::header(std::string_view name) const {
    for (std::size_t i = 0; i < HeaderLines.size(); ++i) {
        if (lineHasName(i, name)) {
            std::string joined;
            // Copied while `joined` is still alive, since the view may point into it.
            return std::string(valueAt(i, joined));
        }
    }
    return {};
}

std::string HttpRequest::parameter(std::string_view name) const {
    return parameterValue(Parameters, name);
}

std::optional<std::string> HttpRequest::findParameter(std::string_view name) const {
    return sentrovel::findParameter(Parameters, name);
}

std::vector<std::string> HttpRequest::cookieValues(std::string_view name) const {
    return cookieValuesUpTo(name, RequestCookies.size());
}

std::vector<std::string> HttpRequest::sessionCookieValues() const {
    return cookieValuesUpTo(sessionCookieName, maxSessionCookiesLookedUp);
}

std::vector<std::string> HttpRequest::cookieValuesUpTo(std::string_view name, std::size_t most) const {
    std::vector<std::string> values;
    for (const Cookie& cookie : RequestCookies) {
        // Tested before matching, so `most` of zero gives no values.
        if (values.size() == most)
            break;
        if (equalsIgnoringCase(cookie.name, name))
            values.push_back(cookie.value);
    }
    return values;
}

} // namespace sentrovel
