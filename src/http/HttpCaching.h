#pragma once

#include <string>
#include <string_view>
#include <sys/stat.h>

namespace sentrovel {

class HttpRequest;
class HttpResponse;

// Lets the browser keep a file it was sent and ask for it again with a validator. The reply to
// `request` must carry an open file as its body. It gets the file's entity tag and
// "Cache-Control: private, no-cache" (kept by the browser alone, and checked with the server before
// every use: the same name may stand for another file later, as a snapshot name does for its
// thumbnail); a GET or HEAD that already holds this version is answered 304 without the body.
void offerFileToCache(const HttpRequest& request, HttpResponse& response);
// The same for any body, under the entity tag given (quoted).
void offerBodyToCache(const HttpRequest& request, HttpResponse& response, const std::string& tag);

// The entity tag of a file from what fstat told of it, quoted, made of its size and modification
// time (to the nanosecond), so a rewritten file never matches; not of its inode, which tells a
// visitor about the file system.
std::string fileEntityTag(const struct stat& status);

// Whether an If-None-Match value names `tag`: "*", or a list of tags, weak ones ("W/" before
// the quotes) compared by their quoted part.
bool noneMatchNames(std::string_view ifNoneMatch, std::string_view tag);

} // namespace sentrovel
