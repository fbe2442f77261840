#pragma once

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace sentrovel::test {

// A viewer's connection to a long reply (a video) that reads what comes, or reads nothing at all.
class StreamClient {
public:
    // Sends `request`; `receiveBuffer`: not 0, the socket's receive buffer, kept small for a viewer that
    // never reads.
    StreamClient(unsigned short port, const std::string& request, int receiveBuffer = 0) {
        descriptor_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(descriptor_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::send(descriptor_, request.data(), request.size(), MSG_NOSIGNAL) !=
                static_cast<ssize_t>(request.size()))
            throw std::runtime_error("cannot ask for the video");
    }
    ~StreamClient() { ::close(descriptor_); }
    StreamClient(const StreamClient&) = delete;
    StreamClient& operator=(const StreamClient&) = delete;

    // Reads until `text` has come after what was found before (true), the server closed, or the limit ran
    // out.
    bool readUntil(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            const std::size_t found = received_.find(text, searchedFrom_);
            if (found != std::string::npos) {
                searchedFrom_ = found + text.size();
                return true;
            }
            // Nothing before this can begin the text; what was looked through long ago is let go.
            if (received_.size() >= text.size())
                searchedFrom_ = std::max(searchedFrom_, received_.size() - text.size() + 1);
            if (searchedFrom_ > keptBytes) {
                received_.erase(0, searchedFrom_);
                searchedFrom_ = 0;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || readSome(left) <= 0)
                return false;
        }
    }
    // What came, but for what was looked through more than a megabyte ago.
    const std::string& received() const { return received_; }
    // The server closed the connection within the limit.
    bool closedByServer(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (readSome(left) == 0)
                return true;
        }
        return false;
    }

private:
    // >0 bytes appended, 0 closed, -1 nothing within the limit.
    ssize_t readSome(std::chrono::milliseconds limit) {
        pollfd waiting{descriptor_, POLLIN, 0};
        if (::poll(&waiting, 1, static_cast<int>(std::max<long long>(1, limit.count()))) <= 0)
            return -1;
        char buffer[65536];
        const ssize_t got = ::recv(descriptor_, buffer, sizeof buffer, 0);
        if (got > 0)
            received_.append(buffer, static_cast<std::size_t>(got));
        return got < 0 ? 0 : got;
    }

    static constexpr std::size_t keptBytes = 1 << 20;
    int descriptor_ = -1;
    std::string received_; // the last megabyte or so
    std::size_t searchedFrom_ = 0;
};

} // namespace sentrovel::test
