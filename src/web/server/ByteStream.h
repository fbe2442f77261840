#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace sentrovel {

// What a read found, without waiting for more.
struct Arrived {
    enum class Kind { Bytes, Nothing, Ended, Failed };
    Kind kind = Kind::Nothing;
    std::size_t count = 0; // with Bytes
};

// The two directions of one connection, as the request loop uses them.
class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Takes what has arrived; Ended: the client closed its sending side.
    virtual Arrived readArrived(char* into, std::size_t capacity) = 0;
    // Sends `first` then `second` (together where the system allows); false when the connection failed.
    virtual bool write(std::string_view first, std::string_view second = {}) = 0;
    // Sends `head`, then the first `size` bytes of the open file, without copying them
    // through this process. False when the connection failed or the file ended early;
    // none when this stream cannot do it.
    virtual std::optional<bool> sendFile(std::string_view head, int file, std::uint64_t size) {
        (void)head, (void)file, (void)size;
        return std::nullopt;
    }
};

} // namespace sentrovel
