/*
 * Parses an MJPEG reply incrementally as a state machine kept in stage_. take appends each chunk
 * to buffer_ and keeps calling the current stage's reader until one needs more bytes or fails.
 * readHead checks the status and takes the boundary; readPartHead finds the next delimiter and an
 * optional Content-Length; readBody hands one picture to the callback and returns to PartHead.
 * Consumed bytes are erased from the front of buffer_, and size limits turn endless input into
 * Failed, which is final.
 */
#include "MjpegReader.h"

#include "base/TextRules.h"

#include <charconv>

namespace sentrovel {

namespace {

// A reply head or a part's head longer than this is not the video's.
constexpr std::size_t largestHead = 16384;
constexpr std::string_view headEnd = "\r\n\r\n";

// The value of the header `name` in `head`, or none.
std::optional<std::string_view> headerValue(std::string_view head, std::string_view name) {
    // Walks the head line by line; a last line without CRLF runs to the head's end, and the first
    // name matching case-insensitively after trimming wins.
    std::size_t start = 0;
    while (start < head.size()) {
        const std::size_t end = std::min(head.find("\r\n", start), head.size());
        const std::string_view line = head.substr(start, end - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && equalsIgnoringCase(trimmedBlanks(line.substr(0, colon)), name))
            return trimmedBlanks(line.substr(colon + 1));
        start = end + 2;
    }
    return std::nullopt;
}

// The boundary parameter of a multipart Content-Type, without quotes; empty when there is none.
std::string boundaryOf(std::string_view contentType) {
    std::string lowered(contentType);
    for (char& c : lowered)
        c = asciiLower(c);
    // Found in the lowered copy so that any case matches; at + 9 skips "boundary=" at the same
    // offset in the original, whose case the value keeps.
    const std::size_t at = lowered.find("boundary=");
    if (at == std::string::npos || !lowered.starts_with("multipart/"))
        return {};
    std::string_view value = contentType.substr(at + 9);
    value = value.substr(0, value.find(';'));
    value = trimmedBlanks(value);
    // Example: boundary="--frame" becomes --frame without quotes, then frame without the dashes.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    // Some components write the delimiter's dashes into the parameter too.
    while (value.starts_with("--"))
        value.remove_prefix(2);
    return std::string(value);
}

} // namespace

MjpegReader::Status MjpegReader::take(std::string_view bytes,
                                      const std::function<void(std::string_view jpeg)>& frame) {
    if (stage_ == Stage::Failed)
        return Status::Invalid;
    buffer_.append(bytes);
    while (true) {
        bool moved = false;
        switch (stage_) {
        case Stage::Head:
            moved = readHead();
            break;
        case Stage::PartHead:
            moved = readPartHead();
            break;
        case Stage::Body:
            moved = readBody(frame);
            break;
        case Stage::Failed:
            break;
        }
        if (stage_ == Stage::Failed)
            return Status::Invalid;
        if (!moved)
            return Status::Reading;
    }
}

bool MjpegReader::readHead() {
    const std::size_t end = buffer_.find(headEnd);
    if (end == std::string::npos) {
        // No head end within largestHead bytes means this is not the video.
        if (buffer_.size() > largestHead)
            fail();
        return false;
    }
    const std::string_view head(buffer_.data(), end);
    const std::string_view statusLine = head.substr(0, head.find("\r\n"));
    const auto contentType = headerValue(head.substr(statusLine.size()), "Content-Type");
    const std::string boundary = contentType ? boundaryOf(*contentType) : std::string();
    // A status line like "HTTP/1.1 200 OK" has " 200" right after its eight-character version.
    if (!statusLine.starts_with("HTTP/1.") || statusLine.substr(8, 4) != " 200" || boundary.empty()) {
        fail();
        return false;
    }
    delimiter_ = "--" + boundary;
    buffer_.erase(0, end + headEnd.size());
    stage_ = Stage::PartHead;
    return true;
}

bool MjpegReader::readPartHead() {
    // Whatever precedes the delimiter (line ends, a preamble) is no picture.
    const std::size_t delimiter = buffer_.find(delimiter_);
    if (delimiter == std::string::npos) {
        if (buffer_.size() > largestHead)
            buffer_.erase(0, buffer_.size() - delimiter_.size());
        return false;
    }
    const std::size_t end = buffer_.find(headEnd, delimiter);
    if (end == std::string::npos) {
        // Measured from the delimiter, so bytes skipped before it do not count toward the head
        // limit.
        if (buffer_.size() - delimiter > largestHead)
            fail();
        return false;
    }
    const std::string_view head(buffer_.data() + delimiter, end - delimiter);
    // Cleared so a part without Content-Length is cut at the next boundary instead of using the
    // previous part's length.
    bodyLength_.reset();
    if (const auto length = headerValue(head, "Content-Length")) {
        std::size_t value = 0;
        const auto [rest, error] = std::from_chars(length->data(), length->data() + length->size(), value);
        // Rejects trailing characters such as "12a", overflow and lengths beyond largestFrame_,
        // which also bounds how much readBody waits to buffer.
        if (error != std::errc() || rest != length->data() + length->size() || value > largestFrame_) {
            fail();
            return false;
        }
        bodyLength_ = value;
    }
    buffer_.erase(0, end + headEnd.size());
    stage_ = Stage::Body;
    return true;
}

bool MjpegReader::readBody(const std::function<void(std::string_view jpeg)>& frame) {
    std::size_t length = 0, consumed = 0;
    if (bodyLength_) {
        if (buffer_.size() < *bodyLength_)
            return false;
        // Exactly that many bytes are taken; the CRLF before the next delimiter stays and is
        // skipped by readPartHead's search.
        length = consumed = *bodyLength_;
    } else {
        const std::size_t next = buffer_.find("\r\n" + delimiter_);
        if (next == std::string::npos) {
            if (buffer_.size() > largestFrame_)
                fail();
            return false;
        }
        length = next;
        // The CRLF is dropped but the delimiter stays for readPartHead; for example
        // "JPEGDATA\r\n--frame" gives length 8 and consumed 10.
        consumed = next + 2;
    }
    // An empty part calls nothing but still moves on to the next part head.
    if (length > 0)
        frame(std::string_view(buffer_.data(), length));
    buffer_.erase(0, consumed);
    stage_ = Stage::PartHead;
    return true;
}

} // namespace sentrovel
