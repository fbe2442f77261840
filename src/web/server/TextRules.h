#pragma once

#include <string>
#include <string_view>

namespace sentrovel {

// Names of headers, cookies and query parameters are matched without regard to case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
std::string upperCased(std::string_view text);
// Without leading and trailing blanks and tabs.
std::string_view trimmedBlanks(std::string_view text);

} // namespace sentrovel
