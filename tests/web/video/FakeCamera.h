/*
 * Plays a camera's MJPEG video port for the video tests. The constructor binds a listener on a
 * loopback port the kernel picks, then starts one thread that polls the listener and every open
 * viewer. Each accepted connection gets the multipart head at once and joins viewers_. send() then
 * writes one boundary part to every viewer in that list, and a viewer is dropped when a read finds
 * end of file or an error. mutex_ guards viewers_ between the test thread and the serving thread,
 * and the destructor joins that thread before closing any socket.
 */
#pragma once

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sentrovel::test {

// A monitoring component's video port on 127.0.0.1 that sends a picture when told: it answers
// every connection with a multipart reply head and counts the connections open now.
class FakeCamera {
public:
    FakeCamera() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 in the zeroed address lets the kernel pick a free port, and getsockname below
        // reads back which one it chose.
        socklen_t size = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(listener_, 64);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeCamera() {
        // serve() checks stop_ at least every 20 ms (its poll timeout), so the join returns soon.
        // Sockets are closed only after the thread is gone, so it never polls a closed descriptor.
        stop_ = true;
        thread_.join();
        for (int viewer : viewers_)
            ::close(viewer);
        ::close(listener_);
    }

    unsigned short port() const { return port_; }
    std::size_t openConnections() {
        std::lock_guard lock(mutex_);
        return viewers_.size();
    }
    // Counts every connection ever accepted, closed ones included, unlike openConnections; tests
    // use the difference to see a reconnect.
    std::size_t acceptedConnections() const { return accepted_; }
    void send(const std::string& jpeg) {
        const std::string part =
            "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg.size()) +
            "\r\n\r\n" + jpeg + "\r\n";
        // The serving thread closes a viewer only while holding this lock, so no descriptor is
        // closed in the middle of this loop.
        std::lock_guard lock(mutex_);
        for (int viewer : viewers_)
            (void)!::send(viewer, part.data(), part.size(), MSG_NOSIGNAL);
    }

private:
    void serve() {
        while (!stop_) {
            // Rebuilt each round so viewers accepted last round are polled too; the listener is
            // always at index 0 and viewers follow from index 1.
            std::vector<pollfd> watched{{listener_, POLLIN, 0}};
            {
                std::lock_guard lock(mutex_);
                for (int viewer : viewers_)
                    watched.push_back({viewer, POLLIN, 0});
            }
            if (::poll(watched.data(), watched.size(), 20) <= 0)
                continue;
            if (watched[0].revents & POLLIN)
                accept();
            for (std::size_t i = 1; i < watched.size(); ++i)
                if (watched[i].revents)
                    readOrForget(watched[i].fd);
        }
    }
    void accept() {
        const int viewer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (viewer < 0)
            return;
        const std::string head =
            "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=frame\r\n\r\n";
        (void)!::send(viewer, head.data(), head.size(), MSG_NOSIGNAL);
        std::lock_guard lock(mutex_);
        viewers_.push_back(viewer);
        ++accepted_;
    }
    // The request is read and dropped; the end of the connection forgets it.
    void readOrForget(int viewer) {
        char buffer[4096];
        const ssize_t got = ::recv(viewer, buffer, sizeof buffer, MSG_DONTWAIT);
        // Bytes read or a transient error keep the viewer. A return of 0 (peer closed) or any
        // other error removes and closes it.
        if (got > 0 || (got < 0 && (errno == EAGAIN || errno == EINTR)))
            return;
        std::lock_guard lock(mutex_);
        viewers_.erase(std::remove(viewers_.begin(), viewers_.end(), viewer), viewers_.end());
        ::close(viewer);
    }

    int listener_ = -1;
    unsigned short port_ = 0;
    std::mutex mutex_;
    std::vector<int> viewers_;
    std::atomic<std::size_t> accepted_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace sentrovel::test
