/*
 * Answers GET requests from a folder: the request path is mapped to a file under it, a 404 is
 * given for paths without a leading slash, with a ".." step or whose file cannot be opened, and
 * the content type follows the file's extension.
 */
#include "HtmlFolderHandler.h"

#include "TIdHTTPRequestInfo.h"
#include "TIdHTTPResponseInfo.h"

#include <array>
#include <string_view>
#include <utility>

namespace sentrovel {

namespace {

std::string_view contentTypeOf(const std::filesystem::path& file) {
    // This local table has no ".svg" or ".ico", so those files are served here as
    // application/octet-stream.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> types{{
        {".html", "text/html"},
        {".htm", "text/html"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".png", "image/png"},
        {".gif", "image/gif"},
        {".css", "text/css"},
        {".js", "application/javascript"},
    }};
    const std::string extension = file.extension().string();
    for (const auto& [suffix, type] : types) {
        if (extension == suffix)
            return type;
    }
    return "application/octet-stream";
}

// Walks the path's elements: "/a/../b" yields "/", "a", "..", "b" and so climbs out.
bool climbsOut(std::string_view path) {
    for (const auto& part : std::filesystem::path(path))
        if (part == "..")
            return true;
    return false;
}

} // namespace

void HtmlFolderHandler::IdHTTPServerMainCommandGet(TIdHTTPRequestInfo& request,
                                                   TIdHTTPResponseInfo& response) {
    // The root is served as "/index.html".
    const std::string path = request.Path == "/" ? "/index.html" : request.Path;
    if (!path.starts_with('/') || climbsOut(path)) {
        response.setStatusCode(404);
        return;
    }
    // The leading slash is dropped because operator/ with an absolute right side would replace
    // folder_.
    const std::filesystem::path file = folder_ / path.substr(1);
    // An empty body stream is taken to mean the file could not be opened.
    response.BodyStream = openFileBody(file);
    if (!response.BodyStream) {
        response.setStatusCode(404);
        return;
    }
    // Set only once the file has opened; the 404 replies keep the response's default type.
    response.ContentType = std::string(contentTypeOf(file));
}

} // namespace sentrovel
