/*
 * Builds and checks pieces of snapshot file names: cuts at fixed 1-based positions, a site's name
 * prefix, and a name put together from a received index and position. isPositionText accepts a
 * live marker, or a stamp whose fields are all digits and make a real date and time of day.
 */
#include "SnapshotNaming.h"

#include "CalendarDate.h"
#include "IntegerText.h"
#include "core/MonitorFiles.h"

#include <algorithm>

namespace sentrovel {

std::string_view copyChars(std::string_view text, long from, long count) {
    // Example: copyChars("abc", 2, 5) is "bc", since substr stops at the end; copyChars("abc", 4,
    // 1) is empty.
    if (count <= 0 || from < 1 || std::size_t(from) > text.size())
        return {};
    return text.substr(std::size_t(from - 1), std::size_t(count));
}

std::string sitePrefix(int site) {
    return monitor::snapshotPrefix + std::to_string(site);
}

std::string_view stampOf(std::string_view name) {
    return copyChars(name, monitor::snapshotStampOffset + 1, monitor::snapshotStampLength);
}

std::string_view dayOfMonthOf(std::string_view name) {
    return copyChars(name, 18, 2);
}

bool isPositionText(std::string_view text) {
    if (text == "now" || text == "thu")
        return true;
    const auto digits = [&](long from, long count) -> std::optional<int> {
        const std::string_view part = copyChars(text, from, count);
        if (!std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        return parseInteger(part);
    };
    // The length is checked first, so text[8] is read only when it is in range.
    if (text.size() != monitor::snapshotStampLength || text[8] != '_')
        return false;
    const auto year = digits(1, 4), month = digits(5, 2), day = digits(7, 2);
    const auto hour = digits(10, 2), minute = digits(12, 2), second = digits(14, 2);
    // Example: "20240101_240000" has all its digits and a valid date, but fails on hour < 24.
    return year && month && day && hour && minute && second && CalendarDate::isValid(*year, *month, *day) &&
           *hour < 24 && *minute < 60 && *second < 60;
}

std::string snapshotImageName(std::string_view indexText, std::string_view position) {
    std::string name = monitor::snapshotPrefix;
    name.append(indexText).append("_").append(position).append(monitor::snapshotExtension);
    return name;
}

} // namespace sentrovel
