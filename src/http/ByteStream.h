#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sentrovel {

// What a read found, without waiting for more.
struct Arrived {
    enum class Kind { Bytes, Nothing, Ended, Failed };
    Kind kind = Kind::Nothing;
    std::size_t count = 0; // with Bytes
};

// How much of a write the connection took, without waiting for room.
struct Sent {
    enum class Kind { Bytes, NoRoom, Failed };
    Kind kind = Kind::NoRoom;
    std::size_t count = 0; // with Bytes
};

// Whether more of the same reply follows at once, so the system may hold a short piece back to join it.
enum class MoreFollows { No, Yes };

// The two directions of one connection, as the request loop uses them. Nothing
// here waits: a reply the client does not take now is sent on when it has room.
class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Takes what has arrived; Ended: the client closed its sending side.
    virtual Arrived readArrived(char* into, std::size_t capacity) = 0;
    // Sends what the connection takes now of `first`, then of `second`.
    virtual Sent send(std::string_view first, std::string_view second, MoreFollows more) = 0;
    // Whether sendFile works here; otherwise files are read and sent as bytes.
    virtual bool sendsFiles() const { return false; }
    // Sends what the connection takes now of the `count` bytes of `file` from `offset`,
    // without copying them through this process. A file that ends early fails.
    virtual Sent sendFile(int file, std::uint64_t offset, std::uint64_t count) {
        (void)file, (void)offset, (void)count;
        return {Sent::Kind::Failed};
    }
    // Whether what was sent waits in the connection because the client does not read it now.
    virtual bool holdsUnsentOutput() const { return false; }
    // While on, room to send is announced only once everything sent has gone out.
    virtual void announceRoomOnlyWhenAllSent(bool on) { (void)on; }
};

} // namespace sentrovel
