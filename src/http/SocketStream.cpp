#include "SocketStream.h"

#include <algorithm>
#include <cerrno>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>

namespace sentrovel {

namespace {

bool isNoRoom(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

} // namespace

Arrived SocketStream::readArrived(char* into, std::size_t capacity) {
    while (true) {
        const ssize_t got = ::recv(descriptor_, into, capacity, MSG_DONTWAIT);
        if (got > 0)
            return {Arrived::Kind::Bytes, static_cast<std::size_t>(got)};
        if (got == 0)
            return {Arrived::Kind::Ended};
        if (isNoRoom(errno))
            return {Arrived::Kind::Nothing};
        if (errno != EINTR)
            return {Arrived::Kind::Failed};
    }
}

Sent SocketStream::send(std::string_view first, std::string_view second, MoreFollows more) {
    iovec parts[2] = {{const_cast<char*>(first.data()), first.size()},
                      {const_cast<char*>(second.data()), second.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    // MSG_MORE holds a head back until the file that follows joins it, as one write would.
    const int flags = MSG_NOSIGNAL | MSG_DONTWAIT | (more == MoreFollows::Yes ? MSG_MORE : 0);
    while (true) {
        const ssize_t sent = ::sendmsg(descriptor_, &message, flags);
        if (sent >= 0)
            return {Sent::Kind::Bytes, static_cast<std::size_t>(sent)};
        if (isNoRoom(errno))
            return {Sent::Kind::NoRoom};
        if (errno != EINTR)
            return {Sent::Kind::Failed};
    }
}

Sent SocketStream::sendFile(int file, std::uint64_t offset, std::uint64_t count) {
    // The whole rest in each call: every call ends in a pushed segment and a client wake-up,
    // so small steps cost twice what the copy does.
    constexpr std::uint64_t mostPerCall = 0x7ffff000;
    off_t position = static_cast<off_t>(offset);
    while (true) {
        const ssize_t sent =
            ::sendfile(descriptor_, file, &position, static_cast<std::size_t>(std::min(count, mostPerCall)));
        if (sent > 0)
            return {Sent::Kind::Bytes, static_cast<std::size_t>(sent)};
        if (sent == 0)
            return {Sent::Kind::Failed}; // the file is shorter than it was ("No data to read.")
        if (isNoRoom(errno))
            return {Sent::Kind::NoRoom};
        if (errno != EINTR)
            return {Sent::Kind::Failed};
    }
}

} // namespace sentrovel
