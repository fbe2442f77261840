/*
 * Opens a non-blocking IPv4 listening socket in a fixed order: socket, setsockopt, bind, listen.
 * It also reads back the port that was bound. Each failing step throws with its errno, and later
 * steps are not tried.
 */
#include "ListeningSocket.h"

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <system_error>

namespace sentrovel {

namespace {
// The message is the error's own text alone: it goes into log lines as it is.
[[noreturn]] void throwLastError() {
    // Called right after the failing system call, before anything else can overwrite errno.
    throw std::system_error(errno, std::system_category());
}
} // namespace

FileDescriptor listenOnAllAddresses(unsigned short port, int backlog) {
    FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.valid())
        throwLastError();
    const int on = 1;
    // Must come before bind, since it decides whether bind may take an address still held by old
    // connections.
    if (::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        throwLastError();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throwLastError();
    if (::listen(socket.get(), backlog) != 0)
        throwLastError();
    return socket;
}

unsigned short boundPortOf(const FileDescriptor& socket) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 0;
    return ntohs(address.sin_port);
}

} // namespace sentrovel
