#pragma once

#include <array>
#include <filesystem>
#include <string>

namespace sentrovel {

// Entry 0 "Unknown", entries 1 to 4 the site names from Monitor.ini. The engine's
// table lives on the main thread; connection threads read a copy in WorkerSnapshot.
class SiteNameTable {
public:
    static constexpr int size = 5;

    // A site number outside 0 to 4 reads as "Unknown".
    std::string name(int site) const;
    void setName(int site, std::string name);

    // Re-reads one site's name (1 to 4) from the Monitor.ini in that folder; missing: empty.
    void reload(const std::filesystem::path& monitorIniFolder, int site);
    void reloadAll(const std::filesystem::path& monitorIniFolder);

    bool operator==(const SiteNameTable&) const = default;

private:
    std::array<std::string, size> names_{"Unknown"};
};

} // namespace sentrovel
