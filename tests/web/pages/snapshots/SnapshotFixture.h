#pragma once

#include "base/Clock.h"
#include "support/TempFolder.h"
#include "web/pages/SnapshotFolderIndex.h"

#include <ctime>
#include <filesystem>
#include <string>

namespace sentrovel::test {

// A local wall time, as the monitoring component stamps its pictures.
inline WallTime localTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm fields{};
    fields.tm_year = year - 1900, fields.tm_mon = month - 1, fields.tm_mday = day;
    fields.tm_hour = hour, fields.tm_min = minute, fields.tm_sec = second, fields.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&fields));
}

// Reads wait for a listing however long it takes on a busy machine: these tests check the
// answers, not how long a click may wait. Every folder is read as a large one is, in two halves
// where the file system allows it, so the joining of the halves is under test wherever an index is.
inline const FolderListing wholeListing{std::chrono::minutes(5), {}, 0};

// An index of folder whose reads always see the whole listing.
inline std::unique_ptr<SnapshotFolderIndex>
wholeIndex(const std::filesystem::path& folder,
           std::unique_ptr<FolderNotices> notices = std::make_unique<FolderWatch>()) {
    return std::make_unique<SnapshotFolderIndex>(folder, std::move(notices), ErrorReport{}, wholeListing);
}

// An entry of a snapshot folder; its content does not matter to navigation.
inline void addEntry(const std::filesystem::path& folder, const std::string& name) {
    writeFile(folder / name, "");
}

inline void addSnapshot(const std::filesystem::path& folder, int site, const std::string& stamp) {
    addEntry(folder, "snapshot_" + std::to_string(site) + "_" + stamp + ".jpg");
}

} // namespace sentrovel::test
