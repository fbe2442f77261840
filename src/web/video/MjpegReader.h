#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sentrovel {

// The pictures of a monitoring component's video as its bytes arrive: the HTTP reply's head,
// then the parts of its multipart/x-mixed-replace body, each one JPEG picture. A part with a
// Content-Length is taken by its length, one without up to the next boundary.
class MjpegReader {
public:
    // A part longer than `largestFrame`, or a head longer than a few kilobytes, is not video.
    explicit MjpegReader(std::size_t largestFrame) : largestFrame_(largestFrame) {}

    enum class Status { Reading, Invalid };
    // Takes what arrived and hands each whole picture to `frame`; Invalid: what arrived is no
    // such video (another reply, a part too long), and nothing more will be read from it.
    Status take(std::string_view bytes, const std::function<void(std::string_view jpeg)>& frame);

private:
    enum class Stage { Head, PartHead, Body, Failed };
    // Each answers false when it needs more bytes; throws nothing.
    bool readHead();
    bool readPartHead();
    bool readBody(const std::function<void(std::string_view jpeg)>& frame);
    void fail() { stage_ = Stage::Failed; }

    std::size_t largestFrame_;
    std::string buffer_;
    std::string delimiter_; // "--" + the boundary
    Stage stage_ = Stage::Head;
    std::optional<std::size_t> bodyLength_;
};

} // namespace sentrovel
