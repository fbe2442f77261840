#pragma once

#include <string>
#include <string_view>

namespace sentrovel {

// The case rules of names on the wire touch the ASCII letters alone.
constexpr char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Names of headers, cookies and query parameters are matched without regard to case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
std::string upperCased(std::string_view text);
// Without leading and trailing blanks and tabs.
std::string_view trimmedBlanks(std::string_view text);

} // namespace sentrovel
