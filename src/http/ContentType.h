#pragma once

#include <string_view>

namespace sentrovel {

// The content type of a served file, by the extension of its last step; the texts among them
// (pages, style sheets, scripts) are the installation's own and go out as UTF-8.
std::string_view contentTypeOf(std::string_view file);

} // namespace sentrovel
