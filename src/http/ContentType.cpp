#include "ContentType.h"

#include <array>
#include <utility>

namespace sentrovel {

namespace {

// From the last dot of the last step on; none for "." and "..", and none when the only
// dot starts the name (".jpg" is a hidden file without an extension).
std::string_view extensionOf(std::string_view file) {
    const std::string_view name = file.substr(file.rfind('/') + 1);
    if (name == "." || name == "..")
        return {};
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot);
}

} // namespace

std::string_view contentTypeOf(std::string_view file) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> types{{
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".png", "image/png"},
        {".gif", "image/gif"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".css", "text/css; charset=utf-8"},
        {".js", "application/javascript; charset=utf-8"},
    }};
    const std::string_view extension = extensionOf(file);
    for (const auto& [suffix, type] : types) {
        if (extension == suffix)
            return type;
    }
    return "application/octet-stream";
}

} // namespace sentrovel
