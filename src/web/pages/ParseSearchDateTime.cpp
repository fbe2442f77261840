/*
 * Turns a search text into a snapshot time stamp with second 0. The text is cut by the 1-based
 * positions of its first colon, first blank and two slashes; without a blank, the date comes from
 * the position or today. Every part is then read as a number kept to 16 bits and checked as a date
 * and time.
 */
#include "ParseSearchDateTime.h"

#include "CalendarDate.h"
#include "IntegerText.h"
#include "SnapshotNaming.h"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace sentrovel {

namespace {

// The parts as cut from the text, before conversion.
struct SearchParts {
    std::string_view year, month, day, hour, minute;
};

std::string_view trimmed(std::string_view text) {
    // The unsigned cast keeps bytes from 128 up, so only ASCII blanks and control codes are
    // trimmed.
    const auto blankOrControl = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blankOrControl(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blankOrControl(text.back()))
        text.remove_suffix(1);
    return text;
}

// 1-based position of c in text from the 1-based start, 0 when absent.
long positionOf(std::string_view text, char c, long start = 1) {
    // A start past the end finds nothing and gives 0.
    const auto found = text.find(c, std::size_t(start - 1));
    return found == std::string_view::npos ? 0 : long(found) + 1;
}

// A part is converted as an integer and kept as an unsigned 16-bit number, as the
// engine always has: "65548" reads as 12.
std::optional<int> partValue(std::string_view part) {
    const auto value = parseInteger(part);
    if (!value)
        return std::nullopt;
    // -1 becomes 65535, which then fails the range checks.
    return int(static_cast<std::uint16_t>(*value));
}

bool allNumbers(std::initializer_list<std::string_view> parts) {
    for (auto part : parts)
        if (!parseInteger(part))
            return false;
    return true;
}

void takeDateOfPosition(SearchParts& parts, std::string_view position, std::string& today) {
    // A position that is no date (a live marker, say) takes today's date instead.
    if (position.size() >= 8) {
        const auto year = copyChars(position, 1, 4), month = copyChars(position, 5, 2),
                   day = copyChars(position, 7, 2);
        if (allNumbers({year, month, day})) {
            parts.year = year, parts.month = month, parts.day = day;
            return;
        }
    }
    // today holds "yyyymmdd"; the parts point into it.
    parts.year = std::string_view(today).substr(0, 4);
    parts.month = std::string_view(today).substr(4, 2);
    parts.day = std::string_view(today).substr(6, 2);
}

std::string stampOfParts(const SearchParts& parts) {
    const auto year = partValue(parts.year), month = partValue(parts.month), day = partValue(parts.day),
               hour = partValue(parts.hour), minute = partValue(parts.minute);
    if (!year || !month || !day || !hour || !minute)
        return searchError;
    // The checks run on the 16-bit values, so an out-of-range part that wraps to a valid one
    // passes.
    if (!CalendarDate::isValid(*year, *month, *day) || *hour > 23 || *minute > 59)
        return searchError;
    char stamp[32];
    // "%04d%02d%02d_%02d%02d00" gives "yyyymmdd_hhnn00"; the validated values fit the buffer.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d_%02d%02d00", *year, *month, *day, *hour, *minute);
    return stamp;
}

} // namespace

std::string parseSearchDateTime(std::string_view position, std::string_view text, const Clock& clock) {
    const std::string_view s = trimmed(text);
    // In "14:05 3/7/2024" the colon is at 3, the blank at 6 and the slashes at 8 and 10.
    const long colon = positionOf(s, ':'), blank = positionOf(s, ' '), slash1 = positionOf(s, '/');
    // The second slash is looked for only after the first.
    const long slash2 = slash1 > 0 ? positionOf(s, '/', slash1 + 1) : 0;

    SearchParts parts;
    parts.hour = copyChars(s, 1, colon - 1);
    // Made before the branch since the parts may point into it, so it must live until stampOfParts
    // at the end.
    std::string today = CalendarDate::of(clock.now()).text();
    if (blank > 0) {
        parts.minute = copyChars(s, colon + 1, blank - colon - 1);
        parts.day = copyChars(s, blank + 1, slash1 - blank - 1);
        parts.month = copyChars(s, slash1 + 1, slash2 - slash1 - 1);
        // The year is up to four characters after the second slash.
        parts.year = copyChars(s, slash2 + 1, 4);
    } else {
        // With no blank, only two characters after the colon are taken as the minute.
        parts.minute = copyChars(s, colon + 1, 2);
        takeDateOfPosition(parts, position, today);
    }
    return stampOfParts(parts);
}

} // namespace sentrovel
