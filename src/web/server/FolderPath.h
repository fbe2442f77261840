#pragma once

#include <string>
#include <string_view>

namespace sentrovel {

// Whether a file name taken from a request stays inside the folder it is joined
// to: not empty, not absolute (which would replace the folder), no ".." step
// and no NUL character.
bool staysInFolder(std::string_view name);

// `name` inside `folder`, with one slash between them: a plain string, as a
// request's file is opened once and needs no path object.
std::string joinedPath(const std::string& folder, std::string_view name);

} // namespace sentrovel
