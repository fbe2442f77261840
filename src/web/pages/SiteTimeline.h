#pragma once

#include "SnapshotFolderIndex.h"
#include "base/Clock.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace sentrovel {

// What the site page's calendar asks about one position of one site.
struct TimelineQuery {
    int site = 1;
    std::string_view position; // a valid time stamp or a live marker
    bool withDays = false;     // the list of days too; it changes rarely, so a page asks once per day shown
};

// How many neighbours the strip of thumbnails shows on each side of the picture.
inline constexpr std::size_t timelineNeighbours = 4;

// The site's pictures at a glance, as JSON, from the snapshot index alone (no folder is walked):
// "day", the day shown (the position's, today's for the live picture); "days", the days holding
// pictures (with withDays); "hours", how many pictures each hour of that day holds; "around", the
// neighbouring pictures' time stamps, each with whether its thumbnail exists in `thumbFolder`.
std::string siteTimelineJson(SnapshotFolderIndex& index, const TimelineQuery& query,
                             const std::filesystem::path& thumbFolder, const Clock& clock);

} // namespace sentrovel
