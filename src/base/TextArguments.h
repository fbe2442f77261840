#pragma once

#include <string>
#include <vector>

namespace sentrovel {

// A language constant's text with "%1", "%2" ... replaced by the arguments, in one pass (an
// argument's own "%1" stays as it is).
std::string withArguments(const std::string& text, const std::vector<std::string>& arguments);

} // namespace sentrovel
