#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace sentrovel {

// The two directions of one connection, as the request loop uses them.
class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Waits up to `timeout` (zero or less: without limit) for bytes. None: nothing
    // came in time or the connection failed; 0: the client closed its sending side.
    virtual std::optional<std::size_t> readSome(char* into, std::size_t capacity,
                                                std::chrono::milliseconds timeout) = 0;
    // Sends `first` then `second` (together where the system allows); false when the connection failed.
    virtual bool write(std::string_view first, std::string_view second = {}) = 0;
    // Sends `head`, then the first `size` bytes of the open file in pieces of at most
    // `piece` bytes, without copying them through this process. False when the
    // connection failed or the file ended early; none when this stream cannot do it.
    virtual std::optional<bool> sendFile(std::string_view head, int file, std::uint64_t size,
                                         std::size_t piece) {
        (void)head, (void)file, (void)size, (void)piece;
        return std::nullopt;
    }
};

} // namespace sentrovel
