/*
 * Escapes control characters so that outside text stays on one log line. appendLogText checks once
 * with holdsControlCharacter. It walks the text character by character only when something needs
 * escaping.
 */
#include "LogLineText.h"

#include <algorithm>

namespace sentrovel {

namespace {

bool isControl(unsigned char c) {
    return c < 32 || c == 127;
}

} // namespace

bool holdsControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return isControl(static_cast<unsigned char>(c)); });
}

void appendLogText(std::string& escaped, std::string_view text) {
    // Nearly every line holds none: it is then appended as it is.
    if (!holdsControlCharacter(text)) {
        escaped.append(text);
        return;
    }
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (!isControl(code))
            escaped += c;
        else if (c == '\r')
            escaped += "\\r";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\t')
            escaped += "\\t";
        else
            escaped.append("\\x").append(1, hexDigits[code >> 4]).append(1, hexDigits[code & 15]);
    }
}

} // namespace sentrovel
