/*
 * Gives replies an entity tag built from a file's size and modification time, plus cache headers,
 * so a browser can revalidate what it holds. offerFileToCache takes the stat its body stream
 * reports and passes the tag to offerBodyToCache. There, a GET or HEAD whose If-None-Match names
 * the tag becomes a 304 with no body.
 */
#include "HttpCaching.h"

#include "HttpRequest.h"
#include "HttpResponse.h"
#include "ReplyStream.h"
#include "base/TextRules.h"

#include <charconv>
#include <cstdint>
#include <sys/stat.h>

namespace sentrovel {

namespace {

constexpr const char* cacheControl = "private, no-cache";

std::string_view withoutWeakPrefix(std::string_view tag) {
    return tag.starts_with("W/") ? tag.substr(2) : tag;
}

} // namespace

// Nanoseconds since the epoch in 64 bits; size 4096, 1 s and 5 ns give "1000-3b9aca05" in quotes.
std::string fileEntityTag(const struct stat& status) {
    const auto modified = static_cast<std::uint64_t>(status.st_mtim.tv_sec) * 1000000000u +
                          static_cast<std::uint64_t>(status.st_mtim.tv_nsec);
    // "size-modified" in lower-case hexadecimal, quoted; built by hand, as every file reply asks for it.
    char size[16];
    char time[16];
    const char* sizeEnd =
        std::to_chars(size, size + sizeof size, static_cast<std::uint64_t>(status.st_size), 16).ptr;
    const char* timeEnd = std::to_chars(time, time + sizeof time, modified, 16).ptr;
    std::string tag;
    // Sixteen hex digits hold any 64-bit value; three more are for the two quotes and the dash.
    tag.reserve(sizeof size + sizeof time + 3);
    tag += '"';
    tag.append(size, std::size_t(sizeEnd - size));
    tag += '-';
    tag.append(time, std::size_t(timeEnd - time));
    tag += '"';
    return tag;
}

bool noneMatchNames(std::string_view ifNoneMatch, std::string_view tag) {
    // "*" matches any tag, even with blanks around it.
    if (trimmedBlanks(ifNoneMatch) == "*")
        return true;
    // Each comma-separated entry is trimmed and compared; empty entries such as ",," are skipped.
    while (!ifNoneMatch.empty()) {
        const std::size_t comma = ifNoneMatch.find(',');
        const std::string_view listed = trimmedBlanks(ifNoneMatch.substr(0, comma));
        if (!listed.empty() && withoutWeakPrefix(listed) == withoutWeakPrefix(tag))
            return true;
        if (comma == std::string_view::npos)
            break;
        ifNoneMatch.remove_prefix(comma + 1);
    }
    return false;
}

void offerFileToCache(const HttpRequest& request, HttpResponse& response) {
    if (const struct stat* status = response.BodyStream ? response.BodyStream->fileStatus() : nullptr)
        offerBodyToCache(request, response, fileEntityTag(*status));
}

void offerBodyToCache(const HttpRequest& request, HttpResponse& response, const std::string& tag) {
    // Without a body or a tag, the reply stays as it is.
    if (!response.BodyStream || tag.empty())
        return;
    response.ExtraHeaders.emplace_back("Cache-Control", cacheControl);
    response.ExtraHeaders.emplace_back("ETag", tag);
    // Other methods keep their full reply, though they still carry the headers.
    const bool readsOnly = request.Method == "GET" || request.Method == "HEAD";
    if (readsOnly && noneMatchNames(request.header("If-None-Match"), tag)) {
        // No body, but the length a full reply would have, as a 304 may say.
        response.ContentLength = static_cast<long long>(response.BodyStream->size());
        response.BodyStream.reset();
        response.setStatusCode(304);
    }
}

} // namespace sentrovel
