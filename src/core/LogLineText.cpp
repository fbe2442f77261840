/*
 * Escapes control bytes so any text fits on one log line; bytes of 128 and above pass through
 * unchanged.
 */
#include "LogLineText.h"

#include <algorithm>

namespace sentrovel {

namespace {

bool isControl(unsigned char c) {
    return c < 32 || c == 127;
}

} // namespace

std::string escapedLogText(std::string_view text) {
    // Nearly every line holds none: it is then copied as it is.
    if (std::none_of(text.begin(), text.end(),
                     [](char c) { return isControl(static_cast<unsigned char>(c)); }))
        return std::string(text);
    // Each other control byte becomes four characters: 27 is written as \x1B, from its high nibble
    // 1 and its low nibble 11.
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string escaped;
    // The spare room covers a few escapes before the string has to grow.
    escaped.reserve(text.size() + 16);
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
    return escaped;
}

} // namespace sentrovel
