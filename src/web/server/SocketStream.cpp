#include "SocketStream.h"

#include <algorithm>
#include <cerrno>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>

namespace sentrovel {

SocketStream::SocketStream(int descriptor) : descriptor_(descriptor) {}

void SocketStream::setReceiveTimeout(std::chrono::milliseconds timeout) {
    timeout = std::max(timeout, std::chrono::milliseconds(0));
    // Changed only when it differs, so a busy keep-alive connection costs one call per request.
    if (timeout == receiveTimeout_)
        return;
    timeval value{};
    value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    ::setsockopt(descriptor_, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
    receiveTimeout_ = timeout;
}

std::optional<std::size_t> SocketStream::readSome(char* into, std::size_t capacity,
                                                  std::chrono::milliseconds timeout) {
    setReceiveTimeout(timeout);
    while (true) {
        const ssize_t got = ::recv(descriptor_, into, capacity, 0);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            return std::nullopt;
    }
}

bool SocketStream::write(std::string_view first, std::string_view second) {
    iovec parts[2] = {{const_cast<char*>(first.data()), first.size()},
                      {const_cast<char*>(second.data()), second.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    while (parts[0].iov_len + parts[1].iov_len > 0) {
        const ssize_t sent = ::sendmsg(descriptor_, &message, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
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

std::optional<bool> SocketStream::sendFile(std::string_view head, int file, std::uint64_t size,
                                           std::size_t piece) {
    // MSG_MORE holds the head back until the first piece joins it, as one write would.
    while (!head.empty()) {
        const ssize_t sent =
            ::send(descriptor_, head.data(), head.size(), MSG_NOSIGNAL | (size > 0 ? MSG_MORE : 0));
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0)
            return false;
        head.remove_prefix(static_cast<std::size_t>(sent));
    }
    off_t offset = 0;
    while (static_cast<std::uint64_t>(offset) < size) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, piece));
        const ssize_t sent = ::sendfile(descriptor_, file, &offset, count);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false; // a failed connection, or a file shorter than it was ("No data to read.")
    }
    return true;
}

} // namespace sentrovel
