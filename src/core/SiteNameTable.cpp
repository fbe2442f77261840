/*
 * Keeps site names in a fixed array whose entry 0 is the fallback, and fills entries from each
 * site's section of Monitor.ini through ProfileFile.
 */
#include "SiteNameTable.h"

#include "MonitorFiles.h"
#include "base/ProfileFile.h"

namespace sentrovel {

std::string SiteNameTable::name(int site) const {
    return site >= 0 && site < size ? names_[site] : names_[0];
}

void SiteNameTable::setName(int site, std::string name) {
    // Entry 0 is never overwritten, so out-of-range lookups in name keep their fallback.
    if (site < 1 || site >= size)
        return;
    names_[site] = std::move(name);
}

void SiteNameTable::reload(const std::filesystem::path& monitorIniFolder, int site) {
    const ProfileFile monitorIni(monitorIniFolder / monitor::monitorIniName);
    setName(site, monitorIni.readString(monitor::siteSection(site), monitor::siteNameKey));
}

void SiteNameTable::reloadAll(const std::filesystem::path& monitorIniFolder) {
    for (int site = 1; site <= monitor::siteCount; ++site)
        reload(monitorIniFolder, site);
}

} // namespace sentrovel
