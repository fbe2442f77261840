/*
 * Sends text files gzip-compressed to browsers that accept it, keeping one compressed form per
 * file, keyed by device and inode and reused while size and modification time stay the same.
 * offerFileCompressed checks the type, parses Accept-Encoding through acceptsGzip, asks gzipOf for
 * the bytes and swaps the reply's body for them under a tag derived from the file's own. gzipOf
 * reads with pread so the descriptor's offset stays where an uncompressed reply needs it. Any
 * failure along the way falls back to offerFileToCache with the file unchanged.
 */
#include "CompressedFiles.h"

#include "HttpCaching.h"
#include "HttpRequest.h"
#include "HttpResponse.h"
#include "ReplyStream.h"
#include "base/TextRules.h"

#include <array>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace sentrovel {

namespace {

bool isCompressibleType(std::string_view type) {
    return type.starts_with("text/") || type.starts_with("application/javascript") ||
           type.starts_with("image/svg+xml");
}

// The whole file from its start, through the descriptor (its offset is left alone for the reply).
std::optional<std::string> readWhole(int descriptor, std::size_t size) {
    std::string text(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(descriptor, text.data() + done, size - done, off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        // A read of 0 before `size` bytes means the file shrank since fstat, so no partial text is
        // compressed.
        if (got <= 0)
            return std::nullopt;
        done += std::size_t(got);
    }
    return text;
}

// The same entity tag for the compressed form would let a cache answer one form's request with
// the other: its own tag, the file's with a suffix inside the quotes.
std::string compressedTag(const std::string& fileTag) {
    // Drops the closing quote and appends -gz plus a quote: a tag "5f-1a" becomes "5f-1a-gz";
    // callers pass a non-empty tag.
    return fileTag.substr(0, fileTag.size() - 1) + "-gz\"";
}

} // namespace

std::optional<std::string> gzipCompressed(std::string_view text) {
    z_stream stream{};
    // 15 window bits plus 16: a gzip header and trailer instead of zlib's.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    // deflateBound is the most output this input can take, so one deflate call with Z_FINISH must
    // reach Z_STREAM_END.
    std::string packed(deflateBound(&stream, uLong(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = uInt(packed.size());
    const int result = deflate(&stream, Z_FINISH);
    // Trimmed and freed before the result is checked, so zlib's state is released on either
    // outcome.
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return std::nullopt;
    return packed;
}

std::shared_ptr<const std::string> CompressedFiles::gzipOf(const ReplyStream& file) {
    const int descriptor = file.fileDescriptor();
    if (descriptor < 0 || !file.fileStatus())
        return nullptr;
    const struct stat& status = *file.fileStatus();
    if (!S_ISREG(status.st_mode) || std::uint64_t(status.st_size) > maxFileSize)
        return nullptr;
    const std::pair<std::uint64_t, std::uint64_t> id{status.st_dev, status.st_ino};
    const Version version{std::uint64_t(status.st_size),
                          std::int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
    {
        // The lock covers only the lookup and the store; reading and compressing happen outside
        // it.
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(id);
        if (found != entries_.end() && found->second.version == version)
            return found->second.gzip;
    }
    const auto text = readWhole(descriptor, std::size_t(status.st_size));
    if (!text)
        return nullptr;
    const auto packed = gzipCompressed(*text);
    if (!packed)
        return nullptr;
    auto gzip = std::make_shared<const std::string>(std::move(*packed));
    std::lock_guard lock(mutex_);
    ++compressions_;
    // Replaces any entry for an older version of the same file.
    entries_[id] = {version, gzip};
    return gzip;
}

std::size_t CompressedFiles::compressionCount() const {
    std::lock_guard lock(mutex_);
    return compressions_;
}

bool acceptsGzip(std::string_view acceptEncoding) {
    // Entries are split on commas and the first gzip or x-gzip entry decides; none listed means
    // false. For "br, gzip;q=0" the second entry gives coding "gzip" and quality "q=0", so it is
    // refused.
    while (!acceptEncoding.empty()) {
        const std::size_t comma = acceptEncoding.find(',');
        const std::string_view entry = acceptEncoding.substr(0, comma);
        const std::size_t semicolon = entry.find(';');
        const std::string_view coding = trimmedBlanks(entry.substr(0, semicolon));
        if (equalsIgnoringCase(coding, "gzip") || equalsIgnoringCase(coding, "x-gzip")) {
            const std::string_view parameters =
                semicolon == std::string_view::npos ? std::string_view() : entry.substr(semicolon + 1);
            const std::string_view quality = trimmedBlanks(parameters);
            // "q=0", "q=0.0", "q=0.000": refused; any other quality accepts.
            const bool refused =
                quality.starts_with("q=0") && quality.find_first_not_of("0.", 2) == std::string_view::npos;
            return !refused;
        }
        if (comma == std::string_view::npos)
            break;
        acceptEncoding.remove_prefix(comma + 1);
    }
    return false;
}

void offerFileCompressed(const HttpRequest& request, HttpResponse& response, CompressedFiles& files) {
    if (!response.BodyStream || !isCompressibleType(response.ContentType)) {
        offerFileToCache(request, response);
        return;
    }
    // Added for every compressible file, compressed or not, since either form may be chosen by
    // Accept-Encoding.
    response.ExtraHeaders.emplace_back("Vary", "Accept-Encoding");
    const struct stat* status = response.BodyStream->fileStatus();
    const std::string tag = status ? fileEntityTag(*status) : std::string();
    // Without a file status there is no tag to derive from, so the file goes out uncompressed.
    const auto gzip = acceptsGzip(request.header("Accept-Encoding")) && !tag.empty()
                          ? files.gzipOf(*response.BodyStream)
                          : nullptr;
    if (!gzip) {
        offerFileToCache(request, response);
        return;
    }
    response.BodyStream = textBody(*gzip);
    response.ExtraHeaders.emplace_back("Content-Encoding", "gzip");
    offerBodyToCache(request, response, compressedTag(tag));
}

} // namespace sentrovel
