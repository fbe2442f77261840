/*
 * Maps a file's extension to a content type by a case-sensitive search of a fixed table, falling
 * back to a generic binary type.
 */
#include "ContentType.h"

#include <array>
#include <string>
#include <utility>

namespace sentrovel {

std::string_view contentTypeOf(const std::filesystem::path& file) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> types{{
        {".html", "text/html"},
        {".htm", "text/html"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".png", "image/png"},
        {".gif", "image/gif"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".css", "text/css"},
        {".js", "application/javascript"},
    }};
    // extension() keeps the leading dot, so "a/page.HTML" gives ".HTML", which matches no entry
    // and yields application/octet-stream; a name without a dot gives an empty string.
    const std::string extension = file.extension().string();
    for (const auto& [suffix, type] : types) {
        if (extension == suffix)
            return type;
    }
    return "application/octet-stream";
}

} // namespace sentrovel
