/*
 * Finds the host's IPv4 address by resolving the host name first. Only if that gives a loopback
 * address are the interfaces scanned for the first non-loopback IPv4 address. The helpers return
 * nullopt on failure, which findLocalIP turns into "Error" or into the host name's own loopback
 * address.
 */
#include "LocalAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <unistd.h>

namespace sentrovel {

namespace {

bool isLoopback(const in_addr& address) {
    // Any address whose first byte is 127 counts as loopback, not only 127.0.0.1.
    return (ntohl(address.s_addr) >> 24) == 127;
}

std::string dotted(const in_addr& address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

std::optional<in_addr> firstAddressOfHostName() {
    char host[256] = {};
    // One byte is kept back, so the zeroed buffer stays terminated if the name is cut short.
    if (::gethostname(host, sizeof host - 1) != 0)
        return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr)
        return std::nullopt;
    // Only the first result is used; the address is copied out before freeaddrinfo releases the
    // list.
    const in_addr address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return address;
}

std::optional<in_addr> firstNonLoopbackInterfaceAddress() {
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return std::nullopt;
    std::optional<in_addr> result;
    // Stops at the first match; entries with no address or of another family are skipped.
    for (const ifaddrs* i = interfaces; i != nullptr && !result; i = i->ifa_next) {
        if (i->ifa_addr != nullptr && i->ifa_addr->sa_family == AF_INET) {
            const in_addr address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
            if (!isLoopback(address))
                result = address;
        }
    }
    ::freeifaddrs(interfaces);
    return result;
}

} // namespace

std::string findLocalIP() {
    const auto address = firstAddressOfHostName();
    if (!address)
        return "Error";
    if (isLoopback(*address)) {
        if (const auto other = firstNonLoopbackInterfaceAddress())
            return dotted(*other);
    }
    return dotted(*address);
}

bool isIpAddressText(const std::string& text) {
    // An embedded NUL would be cut off by c_str, so such text is refused, as is any length of
    // INET6_ADDRSTRLEN or more.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN || text.find('\0') != std::string::npos)
        return false;
    unsigned char address[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, text.c_str(), address) == 1 ||
           ::inet_pton(AF_INET6, text.c_str(), address) == 1;
}

} // namespace sentrovel
