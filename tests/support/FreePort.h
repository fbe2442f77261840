#pragma once

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace sentrovel::test {

// A port free on every address at this moment, for a server a test starts a little
// later. It lies below the system's ephemeral ports: one of those may be taken
// meanwhile as the local end of any connection some test opens, and the server
// then finds its port in use.
inline unsigned short freePort() {
    int ephemeralFirst = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeralFirst;
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> pick(std::max(1024, ephemeralFirst - 12000), ephemeralFirst - 1);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const auto port = static_cast<unsigned short>(pick(random));
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        const bool free = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(probe);
        if (free)
            return port;
    }
    throw std::runtime_error("no free port below the ephemeral ones");
}

} // namespace sentrovel::test
