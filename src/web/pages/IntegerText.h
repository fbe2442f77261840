#pragma once

#include <optional>
#include <string_view>

namespace sentrovel {

// A number as the engine's request and file texts write it: leading blanks,
// an optional sign and decimal digits, nothing after them; it must fit an int.
std::optional<int> parseInteger(std::string_view text);

// The site number of an "index" parameter: the number, or 1 when it is not one.
int siteNumberOf(std::string_view indexText);

} // namespace sentrovel
