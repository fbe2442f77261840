#pragma once

#include <string_view>

namespace sentrovel {

// The content type of a served file, by the extension of its last step; pages are "text/html".
std::string_view contentTypeOf(std::string_view file);

} // namespace sentrovel
