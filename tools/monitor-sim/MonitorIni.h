#pragma once

#include "core/MonitorFiles.h"

#include <array>
#include <filesystem>
#include <string>

namespace sentrovel::sim {

using SiteNames = std::array<std::string, monitor::siteCount>;

// The site names of Monitor.ini in folder; a missing file or key reads as empty.
SiteNames readSiteNames(const std::filesystem::path& folder);

// Rewrites Monitor.ini in folder with the four names.
void writeSiteNames(const std::filesystem::path& folder, const SiteNames& names);

// Gives site (1 to 4) a new name in Monitor.ini and drops the message that
// tells the engine to read it again into the messages folder.
void renameSite(const std::filesystem::path& iniFolder, const std::filesystem::path& messagesFolder, int site,
                const std::string& name);

} // namespace sentrovel::sim
