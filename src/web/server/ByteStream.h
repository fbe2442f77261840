#pragma once

#include <chrono>
#include <cstddef>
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
};

} // namespace sentrovel
