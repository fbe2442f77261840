#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace sentrovel {

class HttpRequest;
class HttpResponse;
class ReplyStream;

// The gzip form of the text files a site serves (its style sheet and script), made once per
// version of a file and kept until the file changes, so a page's files cost a fraction of their
// size on a slow link and no request compresses anything twice. Any thread.
class CompressedFiles {
public:
    // Larger files are sent as they are: none of a site's style sheets or scripts comes near it.
    static constexpr std::size_t maxFileSize = 4 << 20;

    // The gzip bytes of the file behind the body; none when it has no file, or the file cannot be
    // read or is too large.
    std::shared_ptr<const std::string> gzipOf(const ReplyStream& file);

    // How many times a file was compressed.
    std::size_t compressionCount() const;

private:
    struct Version {
        std::uint64_t size = 0;
        std::int64_t modifiedNs = 0;
        bool operator==(const Version&) const = default;
    };
    struct Entry {
        Version version;
        std::shared_ptr<const std::string> gzip;
    };

    mutable std::mutex mutex_;
    std::map<std::pair<std::uint64_t, std::uint64_t>, Entry> entries_; // by device and inode
    std::size_t compressions_ = 0;
};

// The bytes of `text` in the gzip format; none when compression fails.
std::optional<std::string> gzipCompressed(std::string_view text);

// Whether an Accept-Encoding value accepts gzip (listed, and not with a quality of 0).
bool acceptsGzip(std::string_view acceptEncoding);

// Offers a served file to the browser's cache as offerFileToCache does; a text file (style sheet,
// script, SVG) goes out gzip-compressed to a browser that accepts it, under an entity tag of its
// own, and every text file says that its form depends on Accept-Encoding, so no cache between
// hands one browser's form to another. The reply must carry the open file as its body.
void offerFileCompressed(const HttpRequest& request, HttpResponse& response, CompressedFiles& files);

} // namespace sentrovel
