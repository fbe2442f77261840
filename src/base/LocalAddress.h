#pragma once

#include <string>

namespace sentrovel {

// The host's first IPv4 address in dotted form, or "Error". A host name that
// resolves to loopback (Debian maps it to 127.0.1.1) gives the first
// non-loopback IPv4 address of the machine's interfaces instead.
std::string findLocalIP();

// Whether text is an IPv4 address in dotted form or an IPv6 address, and nothing else.
bool isIpAddressText(const std::string& text);

} // namespace sentrovel
