/*
 * Answers the site page's calendar from the snapshot index. `siteTimelineJson` picks the day and a
 * centre key from the query's position, reads the days, hourly counts and neighbouring stamps in
 * one index read, and writes them out as JSON. Neighbour stamps are turned back into text and
 * checked against the thumbnail folder, one file open each.
 */
#include "SiteTimeline.h"

#include "CalendarDate.h"
#include "core/MonitorFiles.h"
#include "http/FolderPath.h"
#include "http/ReplyStream.h"

#include <cstdio>
#include <limits>
#include <vector>

namespace sentrovel {

namespace {

// What one index read collects: day numbers, per-hour counts of the day shown, and neighbour keys.
struct Glance {
    std::vector<std::uint32_t> days;
    std::array<std::size_t, 24> hours{};
    std::vector<std::uint64_t> around;
};

// Drops the underscore and reads the digits as one decimal number, so "12345678_010203" gives
// 12345678010203 and keys sort in time order.
std::uint64_t stampKey(std::string_view stamp) {
    std::uint64_t key = 0;
    for (const char c : stamp)
        if (c != '_')
            key = key * 10 + std::uint64_t(c - '0');
    return key;
}

std::string dayText(std::uint32_t day) {
    char text[16];
    std::snprintf(text, sizeof text, "%08u", day);
    return text;
}

// Inverse of `stampKey`: 12345678010203 splits into 12345678 and 010203, giving back
// "12345678_010203".
std::string stampText(std::uint64_t key) {
    char text[32];
    std::snprintf(text, sizeof text, "%08llu_%06llu", static_cast<unsigned long long>(key / 1000000),
                  static_cast<unsigned long long>(key % 1000000));
    return text;
}

bool thumbnailExists(const std::filesystem::path& thumbFolder, int site, std::string_view stamp) {
    // Existence is tested by opening the stored name; a null result counts as absent.
    return openServedFile({thumbFolder, monitor::storedSnapshotName(site, std::string(stamp))}) != nullptr;
}

} // namespace

std::string siteTimelineJson(SnapshotFolderIndex& index, const TimelineQuery& query,
                             const std::filesystem::path& thumbFolder, const Clock& clock) {
    // Any position not exactly a stamp's length is taken as a live marker.
    const bool live = query.position.size() != monitor::snapshotStampLength;
    const std::string day =
        live ? CalendarDate::of(clock.now()).text() : std::string(query.position.substr(0, 8));
    // The live picture comes after every stored one: its neighbours are the newest.
    const std::uint64_t key = live ? std::numeric_limits<std::uint64_t>::max() : stampKey(query.position);
    // For live, all neighbours come before: 0 after and 8 before, rather than 4 on each side.
    const std::size_t after = live ? 0 : timelineNeighbours;
    const std::size_t before = live ? 2 * timelineNeighbours : timelineNeighbours;

    // Days, hours and neighbours all come from the same `SnapshotNameSet` handed to one callback.
    const Glance glance = index.read([&](const SnapshotNameSet& names) {
        Glance found;
        if (query.withDays)
            found.days = names.days(query.site);
        // The day is the first 8 characters of the stamp, or today's date text when live.
        found.hours = names.hourCounts(query.site, std::uint32_t(std::stoul(day)));
        found.around = names.around(query.site, key, before, after);
        return found;
    });

    // Days go out as quoted 8-digit texts, hours as 24 plain counts in hour order.
    std::string json = "{\"day\":\"" + day + "\"";
    if (query.withDays) {
        json += ",\"days\":[";
        for (std::size_t i = 0; i < glance.days.size(); ++i)
            json += (i ? ",\"" : "\"") + dayText(glance.days[i]) + "\"";
        json += "]";
    }
    json += ",\"hours\":[";
    for (std::size_t hour = 0; hour < glance.hours.size(); ++hour)
        json += (hour ? "," : "") + std::to_string(glance.hours[hour]);
    json += "],\"around\":[";
    for (std::size_t i = 0; i < glance.around.size(); ++i) {
        const std::string stamp = stampText(glance.around[i]);
        // A thumbnail file is opened for each neighbour, so a request costs up to 8 opens.
        json += std::string(i ? "," : "") + "{\"at\":\"" + stamp +
                "\",\"thumb\":" + (thumbnailExists(thumbFolder, query.site, stamp) ? "true" : "false") + "}";
    }
    return json + "]}";
}

} // namespace sentrovel
