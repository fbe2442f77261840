#pragma once

#include <string>

namespace sentrovel {

// The real-time video of a site: "http://" + host + ":" + (6000 + site).
// The host is the local address for visitors on the local network, the public one otherwise.
std::string videoAddress(const std::string& host, int site);
// The same video through the engine's own port and login, beside the page that shows it.
std::string relayedVideoAddress(int site);

} // namespace sentrovel
