#pragma once

#include "ByteStream.h"

#include <chrono>

namespace sentrovel {

// A connected TCP socket: reads take what has arrived, writes wait for room up
// to the send wait (a client that stops reading fails the write). The caller keeps it open.
class SocketStream final : public ByteStream {
public:
    SocketStream(int descriptor, std::chrono::milliseconds sendWait);

    Arrived readArrived(char* into, std::size_t capacity) override;
    bool write(std::string_view first, std::string_view second) override;
    std::optional<bool> sendFile(std::string_view head, int file, std::uint64_t size) override;

private:
    int descriptor_;
};

} // namespace sentrovel
