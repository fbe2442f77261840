/*
 * Builds a site's video address, either straight from its own video port on the given host or
 * relayed by site index.
 */
#include "SiteVideo.h"

#include "core/MonitorFiles.h"

namespace sentrovel {

std::string videoAddress(const std::string& host, int site) {
    return "http://" + host + ":" + std::to_string(monitor::videoPort(site));
}

std::string relayedVideoAddress(int site) {
    return "video.mjpg?index=" + std::to_string(site);
}

} // namespace sentrovel
