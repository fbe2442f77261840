/*
 * Stands in for an HTTP server on loopback and returns prepared raw bytes, so tests can check
 * exactly what a client sends and how it treats a malformed reply. The constructor binds a
 * kernel-chosen port and starts a thread that serves the replies in order, one connection per
 * reply. The thread keeps each request head under a mutex, and the test reads the heads after its
 * command has returned. Destroying the peer closes the listening socket, which makes a pending
 * accept fail so the thread ends and can be joined.
 */
#pragma once

#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sentrovel::test {

// A peer on loopback that takes one connection per reply, keeps each raw
// request head and answers with the fixed bytes of its turn: it sees the
// request line exactly as sent.
class RawHttpPeer {
public:
    // A peer with one reply serves exactly one connection.
    explicit RawHttpPeer(std::string reply) : RawHttpPeer(std::vector<std::string>{std::move(reply)}) {}
    explicit RawHttpPeer(std::vector<std::string> replies) : replies_(std::move(replies)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The zeroed address leaves port 0, so bind takes any free port, and getsockname then
        // reads back the port it was given.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Stops at the first failed accept, which is what the destructor brings about, or once
        // every reply has been served.
        thread_ = std::thread([this] {
            for (const auto& reply : replies_)
                if (!serveOne(reply))
                    return;
        });
    }
    // Shutting down the listener wakes a thread still blocked in accept; without it the join would
    // wait for a connection that never comes.
    ~RawHttpPeer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    RawHttpPeer(const RawHttpPeer&) = delete;
    RawHttpPeer& operator=(const RawHttpPeer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The first request head received; read it after the command returned.
    std::string head() const { return heads().empty() ? std::string() : heads().front(); }
    // Returns a copy taken under the lock, because the serving thread may still be appending.
    std::vector<std::string> heads() const {
        std::lock_guard lock(mutex_);
        return heads_;
    }

private:
    bool serveOne(const std::string& reply) {
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0)
            return false;
        std::string head;
        char buffer[4096];
        // Reads until the blank line ending the head, or until the client closes or fails; any
        // bytes that arrived in the same read after the head are kept with it.
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            head.append(buffer, static_cast<std::size_t>(got));
        }
        {
            std::lock_guard lock(mutex_);
            heads_.push_back(head);
        }
        ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(connection);
        return true;
    }

    std::vector<std::string> replies_;
    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> heads_;
    std::thread thread_;
};

} // namespace sentrovel::test
