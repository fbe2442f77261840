#pragma once

#include <string>

namespace sentrovel::monitor {

// The files and ports shared with the monitoring component, named in one place.

inline constexpr int siteCount = 4;
inline constexpr int videoBasePort = 6000;
inline constexpr const char* monitorIniName = "Monitor.ini";
inline constexpr const char* siteNameKey = "Name";
inline constexpr const char* thumbFolderName = "Thumb/";
inline constexpr const char* snapshotPrefix = "snapshot_";
inline constexpr const char* snapshotExtension = ".jpg";
inline constexpr const char* messageFilePrefix = "Message-";
inline constexpr const char* messageFileSuffix = ".txt";
inline constexpr const char* messageKey = "Message";
inline constexpr const char* exitMessage = "Exit";
// The time stamp of a stored snapshot's name starts here (0-based) and is this long.
inline constexpr std::size_t snapshotStampOffset = 11;
inline constexpr std::size_t snapshotStampLength = 15;

// "Site" + n: the Monitor.ini section of a site.
inline std::string siteSection(int site) {
    return "Site" + std::to_string(site);
}

// "snapshot_" + n + "_" + yyyymmdd_hhnnss + ".jpg": a stored snapshot (and its thumbnail under Thumb/).
inline std::string storedSnapshotName(int site, const std::string& stamp) {
    return snapshotPrefix + std::to_string(site) + "_" + stamp + snapshotExtension;
}

// "snapshot_" + n + "_now.jpg" and "_thu.jpg": the live pictures, rewritten in place.
inline std::string liveSnapshotName(int site) {
    return snapshotPrefix + std::to_string(site) + "_now.jpg";
}
inline std::string liveThumbnailName(int site) {
    return snapshotPrefix + std::to_string(site) + "_thu.jpg";
}

// "Change[Site" + n + ", Name]": the message asking to re-read a site's name.
inline std::string changeSiteNameMessage(int site) {
    return "Change[Site" + std::to_string(site) + ", Name]";
}

inline int videoPort(int site) {
    return videoBasePort + site;
}

// Whether a file name matches "Message-*.txt".
inline bool isMessageFileName(const std::string& name) {
    const std::string prefix = messageFilePrefix, suffix = messageFileSuffix;
    return name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix);
}

} // namespace sentrovel::monitor
