#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace sentrovel::test {

// A raw TCP client on 127.0.0.1, so tests see the server's bytes exactly (TlsWireClient: over TLS).
class WireClient {
public:
    // `from`: the loopback address the client connects from, so one machine plays several.
    // `receiveBuffer`: bytes its system takes for it before it reads (0: the usual).
    explicit WireClient(unsigned short port, const char* from = nullptr, int receiveBuffer = 0) {
        descriptor_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            ::setsockopt(descriptor_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        if (from) {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &source.sin_addr);
            if (::bind(descriptor_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0)
                throw std::runtime_error("cannot bind");
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect");
    }
    virtual ~WireClient() { ::close(descriptor_); }
    WireClient(const WireClient&) = delete;
    WireClient& operator=(const WireClient&) = delete;

    void send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = transmit(bytes);
            if (sent <= 0)
                throw std::runtime_error("cannot send");
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
    }
    void shutdownSending() { ::shutdown(descriptor_, SHUT_WR); }

    // Everything until the server closes, or what came before `limit` ran out.
    std::string readUntilClosed(std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        std::string all;
        while (readSome(all, limit) > 0) {
        }
        return all;
    }

    // One reply: its head, then as many body bytes as its Content-Length says ("" on a closed connection).
    std::string readReply(bool headOnly = false,
                          std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        while (pending_.find("\r\n\r\n") == std::string::npos) {
            if (readSome(pending_, limit) <= 0)
                return take(pending_.size());
        }
        const std::size_t headEnd = pending_.find("\r\n\r\n") + 4;
        const std::size_t lengthAt = pending_.find("Content-Length: ");
        std::size_t length = 0;
        if (!headOnly && lengthAt != std::string::npos && lengthAt < headEnd)
            length = std::stoul(pending_.substr(lengthAt + 16));
        while (pending_.size() < headEnd + length) {
            if (readSome(pending_, limit) <= 0)
                break;
        }
        return take(std::min(pending_.size(), headEnd + length));
    }

    // True when the server closed the connection within `limit` with nothing more to say.
    bool closedByServer(std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        std::string rest;
        return readSome(rest, limit) == 0 && rest.empty() && pending_.empty();
    }

protected:
    int descriptor() const { return descriptor_; }
    // The way bytes go and come; a client over TLS puts its own in.
    virtual ssize_t transmit(std::string_view bytes) {
        return ::send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    // Bytes, 0 once the server has closed, less on failure.
    virtual ssize_t receive(char* into, std::size_t capacity) {
        return ::recv(descriptor_, into, capacity, 0);
    }
    // Bytes that came already and wait to be taken, which the socket's readiness does not tell of.
    virtual bool holdsReceived() const { return false; }

private:
    // >0 bytes appended, 0 closed, -1 nothing within the limit.
    ssize_t readSome(std::string& into, std::chrono::milliseconds limit) {
        pollfd waiting{descriptor_, POLLIN, 0};
        if (!holdsReceived() && ::poll(&waiting, 1, static_cast<int>(limit.count())) <= 0)
            return -1;
        char buffer[65536];
        const ssize_t got = receive(buffer, sizeof buffer);
        if (got > 0)
            into.append(buffer, static_cast<std::size_t>(got));
        return got < 0 ? 0 : got;
    }
    std::string take(std::size_t count) {
        std::string taken = pending_.substr(0, count);
        pending_.erase(0, count);
        return taken;
    }

    int descriptor_ = -1;
    std::string pending_;
};

} // namespace sentrovel::test
