/*
 * Text helpers for central-server replies: trimming blanks and control characters, pulling out a
 * tagged value, and folding CR LF onto one line.
 */
#include "ReplyText.h"

#include <algorithm>

namespace sentrovel {

namespace {
bool isBlank(char c) {
    // The unsigned cast keeps bytes 128 and up, which are negative as char, from counting as
    // blank.
    return static_cast<unsigned char>(c) <= 32;
}
} // namespace

std::string trimmedReply(std::string_view body) {
    const auto first = std::find_if_not(body.begin(), body.end(), isBlank);
    const auto last = std::find_if_not(body.rbegin(), body.rend(), isBlank).base();
    // An all-blank body leaves first at the end and last at the start, which gives an empty
    // string.
    return first < last ? std::string(first, last) : std::string();
}

std::optional<std::string> textBetweenTags(std::string_view text, std::string_view open,
                                           std::string_view close) {
    const auto start = text.find(open);
    const auto end = text.find(close);
    if (start == std::string_view::npos || end == std::string_view::npos)
        return std::nullopt;
    const auto from = start + open.size();
    return end > from ? std::string(text.substr(from, end - from)) : std::string();
}

std::string oneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone CR or LF is copied unchanged.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            line += ": ";
            ++i;
        } else {
            line += text[i];
        }
    }
    return line;
}

} // namespace sentrovel
