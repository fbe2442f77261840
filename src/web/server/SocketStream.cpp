/*
 * Wraps a connected socket descriptor as a ByteStream using Linux socket calls. Reads never block,
 * and writes block at most for the send time-out set once in the constructor. Each call retries
 * after EINTR, and sends use MSG_NOSIGNAL, so a closed peer fails the write instead of raising
 * SIGPIPE.
 */
#include "SocketStream.h"

#include <algorithm>
#include <cerrno>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>

namespace sentrovel {

SocketStream::SocketStream(int descriptor, std::chrono::milliseconds sendWait) : descriptor_(descriptor) {
    // At least 1 ms, because a zero SO_SNDTIMEO means no time-out at all; e.g. 2500 ms becomes 2 s
    // and 500000 µs.
    const auto wait = std::max(sendWait, std::chrono::milliseconds(1));
    timeval value{};
    value.tv_sec = static_cast<time_t>(wait.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>((wait.count() % 1000) * 1000);
    ::setsockopt(descriptor_, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

Arrived SocketStream::readArrived(char* into, std::size_t capacity) {
    while (true) {
        const ssize_t got = ::recv(descriptor_, into, capacity, MSG_DONTWAIT);
        if (got > 0)
            return {Arrived::Kind::Bytes, static_cast<std::size_t>(got)};
        // recv answering 0 means the peer has closed its side.
        if (got == 0)
            return {Arrived::Kind::Ended};
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return {Arrived::Kind::Nothing};
        if (errno != EINTR)
            return {Arrived::Kind::Failed};
    }
}

bool SocketStream::write(std::string_view first, std::string_view second) {
    iovec parts[2] = {{const_cast<char*>(first.data()), first.size()},
                      {const_cast<char*>(second.data()), second.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    // Loops until both parts are sent; two empty parts send nothing and answer true.
    while (parts[0].iov_len + parts[1].iov_len > 0) {
        const ssize_t sent = ::sendmsg(descriptor_, &message, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            // An expired send time-out lands here too, ending the connection.
            return false;
        }
        // Advances past the bytes sent across both parts; e.g. parts of 100 and 50 with 120 sent
        // leave 0 and 30.
        std::size_t done = static_cast<std::size_t>(sent);
        for (iovec& part : parts) {
            const std::size_t taken = std::min(done, part.iov_len);
            part.iov_base = static_cast<char*>(part.iov_base) + taken;
            part.iov_len -= taken;
            done -= taken;
        }
    }
    return true;
}

std::optional<bool> SocketStream::sendFile(std::string_view head, int file, std::uint64_t size) {
    // MSG_MORE holds the head back until the file joins it, as one write would.
    while (!head.empty()) {
        const ssize_t sent =
            ::send(descriptor_, head.data(), head.size(), MSG_NOSIGNAL | (size > 0 ? MSG_MORE : 0));
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0)
            return false;
        head.remove_prefix(static_cast<std::size_t>(sent));
    }
    // The whole rest in each call: every call ends in a pushed segment and a client wake-up,
    // so small steps cost twice what the copy does.
    constexpr std::uint64_t mostPerCall = 0x7ffff000;
    off_t offset = 0;
    while (static_cast<std::uint64_t>(offset) < size) {
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, mostPerCall));
        // sendfile advances offset itself, so the loop condition tracks progress; each call asks
        // for the rest, capped at mostPerCall.
        const ssize_t sent = ::sendfile(descriptor_, file, &offset, count);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false; // a failed connection, or a file shorter than it was ("No data to read.")
    }
    return true;
}

} // namespace sentrovel
