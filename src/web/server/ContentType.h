#pragma once

#include <filesystem>
#include <string_view>

namespace sentrovel {

// The content type of a served file, by its extension; pages are "text/html".
std::string_view contentTypeOf(const std::filesystem::path& file);

} // namespace sentrovel
