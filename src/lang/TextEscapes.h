#pragma once

#include <string>
#include <string_view>

namespace sentrovel {

// Values in language files: "\n" is a line break (CR LF), "\t" a tab, "\\" one
// backslash, and a backslash with two decimal digits the character of that
// code; any other backslash stays as it is.
std::u16string unescapeLanguageText(std::u16string_view text);

} // namespace sentrovel
