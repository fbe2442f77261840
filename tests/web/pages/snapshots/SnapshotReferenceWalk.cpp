/*
 * A reference navigation step runs over the folder itself, with no index. The position is turned
 * into a target name T, moved by a day for day steps, and the site's names are listed and
 * byte-sorted. The walk then goes from the first name until the first one at or after T, or
 * strictly after T for StepNext. The answer is the 15-character stamp of that name or of the one
 * before it. The mode's live marker is returned when no name qualifies.
 */
#include "SnapshotReferenceWalk.h"

#include "base/DateTimeText.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace sentrovel::test {

namespace {

// Characters from..from+count-1, counted from 1, as far as the text goes.
std::string cut(const std::string& text, std::size_t from, std::size_t count) {
    // from is counted from 1, and a start past the end gives an empty string. For example,
    // cut("20240229_1200", 9, 7) gives "_1200".
    return from - 1 < text.size() ? text.substr(from - 1, count) : std::string();
}

// Leading blanks, a sign, decimal digits: the engine's way of reading a number.
int number(const std::string& text) {
    // Empty or all-blank text throws. So does a lone sign, any non-digit after the digits, or a
    // value growing past 1'000'000'000, which stops the sum before int overflows. " +07" reads as
    // 7.
    std::size_t at = text.find_first_not_of(' ');
    if (at == std::string::npos)
        throw std::invalid_argument("not a date: " + text);
    long long value = 0;
    const bool negative = text[at] == '-';
    if (text[at] == '-' || text[at] == '+')
        ++at;
    if (at == text.size())
        throw std::invalid_argument("not a date: " + text);
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9' || value > 1'000'000'000)
            throw std::invalid_argument("not a date: " + text);
        value = value * 10 + (text[at] - '0');
    }
    return int(negative ? -value : value);
}

std::string dayText(std::chrono::year_month_day date) {
    char text[32];
    // The result is eight digits for any year from 1 to 9999, the range target enforces.
    std::snprintf(text, sizeof text, "%04d%02u%02u", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()));
    return text;
}

std::chrono::year_month_day shifted(std::chrono::year_month_day date, int days) {
    // Going through sys_days lets month and year ends roll over. 20240228 + 1 is 20240229,
    // 20250228 + 1 is 20250301, and 20240101 - 1 is 20231231.
    return std::chrono::sys_days(date) + std::chrono::days(days);
}

std::string target(SnapshotStep step, const std::string& marker, const std::string& position,
                   const Clock& clock) {
    // Only day steps move the position. The other steps search for it as given.
    if (step != SnapshotStep::StepPreviousDay && step != SnapshotStep::StepNextDay)
        return position;
    const int days = step == SnapshotStep::StepNextDay ? 1 : -1;
    // At the live marker, the day step starts from the clock's local today. The result is only a
    // day, with no time.
    if (position == marker) {
        const std::tm now = localFields(clock.now());
        return dayText(shifted(std::chrono::year(now.tm_year + 1900) / (now.tm_mon + 1) / now.tm_mday, days));
    }
    // The first eight characters are read as year, month and day, and the rest is carried over.
    // "20240229_120000" with StepNextDay becomes "20240301_120000". A non-number throws, as does
    // an impossible day such as "20250229" or a year outside 1 to 9999.
    const std::chrono::year_month_day date{std::chrono::year(number(cut(position, 1, 4))),
                                           std::chrono::month(unsigned(number(cut(position, 5, 2)))),
                                           std::chrono::day(unsigned(number(cut(position, 7, 2))))};
    if (!date.ok() || int(date.year()) < 1 || int(date.year()) > 9999)
        throw std::invalid_argument("not a date: " + position);
    return dayText(shifted(date, days)) + cut(position, 9, 7);
}

std::vector<std::string> listing(const std::filesystem::path& folder, const std::string& prefix) {
    std::vector<std::string> names;
    // A listing error ends the walk early with the names gathered so far, and an unreadable folder
    // counts as empty. Directories whose names match are listed too.
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error))
        if (const auto name = entry->path().filename().string(); name.starts_with(prefix))
            names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::string referenceNavigate(const std::filesystem::path& snapsFolder, int site, SnapshotStep step,
                              DisplayMode mode, const std::string& position, const Clock& clock) {
    const std::string marker = valuesOf(mode).liveMarker;
    // Built this way, T can be a name that is no stamp, such as "snapshot_1_now.jpg" for a live
    // position with a non-day step. It is compared by bytes like any other.
    const std::string T =
        "snapshot_" + std::to_string(site) + "_" + target(step, marker, position, clock) + ".jpg";
    const auto names = listing(snapsFolder, "snapshot_" + std::to_string(site));
    if (names.empty())
        return marker;
    // Characters 18 and 19 are the day of the month in "snapshot_1_YYYYMMDD_". The stamp occupies
    // characters 12 to 26. Both offsets assume a one-digit site.
    const auto day = [](const std::string& name) { return cut(name, 18, 2); };
    const auto stamp = [](const std::string& name) { return cut(name, 12, 15); };

    // prev is the sorted name just before N, and stays null while N is the first.
    const std::string* prev = nullptr;
    for (const auto& N : names) {
        const bool first = prev == nullptr;
        switch (step) {
        case SnapshotStep::StepPrevious:
            // This answers with the name before the first one at or after T, or with that first
            // name when nothing comes before it.
            if (N >= T)
                return stamp(first ? N : *prev);
            break;
        case SnapshotStep::StepPreviousDay:
            // T is a day earlier here. A name on T's day of the month wins, and otherwise the last
            // name before it does.
            if (N >= T)
                return stamp(first || day(N) == day(T) ? N : *prev);
            break;
        case SnapshotStep::StepNextDay:
            // T is a day later here. The name before N wins when it lies on T's day of the month,
            // and otherwise N does.
            if (N >= T)
                return stamp(first ? N : day(*prev) == day(T) ? *prev : N);
            break;
        case SnapshotStep::StepNext:
            if (N > T)
                return stamp(N);
            break;
        case SnapshotStep::StepSearch:
            if (N >= T)
                return stamp(N);
            break;
        default:
            break;
        }
        prev = &N;
    }
    // With every name below T, only StepPrevious from the live marker still answers, with the
    // newest name.
    if (step == SnapshotStep::StepPrevious && position == marker)
        return stamp(names.back());
    return marker;
}

} // namespace sentrovel::test
