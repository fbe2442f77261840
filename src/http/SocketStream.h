#pragma once

#include "ByteStream.h"
#include "UnsentOutput.h"

namespace sentrovel {

// A connected TCP socket that never waits: reads take what has arrived, writes
// what the socket has room for. The caller keeps it open.
class SocketStream final : public ByteStream {
public:
    explicit SocketStream(int descriptor) : descriptor_(descriptor) {}

    Arrived readArrived(char* into, std::size_t capacity) override;
    Sent send(std::string_view first, std::string_view second, MoreFollows more) override;
    bool sendsFiles() const override { return true; }
    Sent sendFile(int file, std::uint64_t offset, std::uint64_t count) override;
    bool holdsUnsentOutput() const override { return hasUnsentOutput(descriptor_); }
    void announceRoomOnlyWhenAllSent(bool on) override {
        sentrovel::announceRoomOnlyWhenAllSent(descriptor_, on);
    }

private:
    int descriptor_;
};

} // namespace sentrovel
