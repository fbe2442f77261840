#pragma once

#include <array>
#include <filesystem>
#include <mutex>
#include <string>

namespace sentrovel {

// Entry 0 "Unknown", entries 1 to 4 the site names from Monitor.ini. Written
// on the main thread, read by connection threads.
class SiteNameTable {
public:
    static constexpr int size = 5;

    // A site number outside 0 to 4 reads as "Unknown".
    std::string name(int site) const;
    void setName(int site, std::string name);

    // Re-reads one site's name (1 to 4) from the Monitor.ini in that folder; missing: empty.
    void reload(const std::filesystem::path& monitorIniFolder, int site);
    void reloadAll(const std::filesystem::path& monitorIniFolder);

private:
    mutable std::mutex mutex_;
    std::array<std::string, size> names_{"Unknown"};
};

} // namespace sentrovel
