#pragma once

#include "ByteStream.h"

namespace sentrovel {

// A connected TCP socket used with blocking calls; the caller keeps it open.
class SocketStream final : public ByteStream {
public:
    explicit SocketStream(int descriptor);

    std::optional<std::size_t> readSome(char* into, std::size_t capacity,
                                        std::chrono::milliseconds timeout) override;
    bool write(std::string_view first, std::string_view second) override;
    std::optional<bool> sendFile(std::string_view head, int file, std::uint64_t size,
                                 std::size_t piece) override;

private:
    void setReceiveTimeout(std::chrono::milliseconds timeout);

    int descriptor_;
    std::chrono::milliseconds receiveTimeout_{0};
};

} // namespace sentrovel
