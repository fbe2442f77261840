#pragma once

#include <string_view>

namespace sentrovel {

// Whether a file name taken from a request stays inside the folder it is joined
// to: not empty, not absolute (which would replace the folder), no ".." step
// and no NUL character.
bool staysInFolder(std::string_view name);

} // namespace sentrovel
