#include "NavigateSnapshot.h"

#include "CalendarDate.h"
#include "IntegerText.h"
#include "PageTemplate.h"
#include "SnapshotNaming.h"
#include "core/MonitorFiles.h"

#include <stdexcept>

namespace sentrovel {

namespace {

CalendarDate dateOfPosition(std::string_view position) {
    const auto year = parseInteger(copyChars(position, 1, 4)),
               month = parseInteger(copyChars(position, 5, 2)), day = parseInteger(copyChars(position, 7, 2));
    if (!year || !month || !day || !CalendarDate::isValid(*year, *month, *day))
        // The reply's text: the position comes from a file name, so it is never markup there.
        throw std::invalid_argument("'" + htmlEscaped(position) + "' is not a valid date");
    return {*year, *month, *day};
}

// What the step looks for: the position, or for a day step the same time on the
// day before or after (the start of that day from the live picture).
std::string targetOf(SnapshotStep step, std::string_view marker, std::string_view position,
                     const Clock& clock) {
    if (step != SnapshotStep::StepPreviousDay && step != SnapshotStep::StepNextDay)
        return std::string(position);
    const int days = step == SnapshotStep::StepNextDay ? 1 : -1;
    if (position == marker)
        return CalendarDate::of(clock.now()).shiftedBy(days).text();
    return dateOfPosition(position).shiftedBy(days).text() + std::string(copyChars(position, 9, 7));
}

// Picks among the first name n at or after the target, and prev, the name just before n.
std::string_view chosen(SnapshotStep step, std::string_view target, const std::string& n,
                        const std::optional<std::string>& prev) {
    switch (step) {
    case SnapshotStep::StepPrevious:
        return prev ? *prev : n;
    case SnapshotStep::StepPreviousDay:
        return !prev || dayOfMonthOf(n) == dayOfMonthOf(target) ? n : *prev;
    case SnapshotStep::StepNextDay:
        return prev && dayOfMonthOf(*prev) == dayOfMonthOf(target) ? *prev : n;
    default:
        return n;
    }
}

} // namespace

std::string navigateSnapshot(const SnapshotNameSet& names, int site, SnapshotStep step, DisplayMode mode,
                             std::string_view position, const Clock& clock) {
    const std::string_view marker = valuesOf(mode).liveMarker;
    const std::string target = monitor::storedSnapshotName(site, targetOf(step, marker, position, clock));
    const bool navigated = step == SnapshotStep::StepNext || step == SnapshotStep::StepPrevious ||
                           step == SnapshotStep::StepSearch || step == SnapshotStep::StepNextDay ||
                           step == SnapshotStep::StepPreviousDay;
    const auto last = names.last(site);
    if (!navigated || !last)
        return std::string(marker);

    // A search for a minute takes a picture taken at that minute's first second too.
    const bool strictlyAfter = step == SnapshotStep::StepNext;
    const auto n = names.first(
        site, target, strictlyAfter ? SnapshotNameSet::Bound::After : SnapshotNameSet::Bound::AtOrAfter);
    if (!n) {
        // From the live picture, "previous" is the newest snapshot.
        const bool previousFromLive = step == SnapshotStep::StepPrevious && position == marker;
        return std::string(previousFromLive ? stampOf(*last) : marker);
    }
    const auto prev = strictlyAfter ? std::nullopt : names.lastBefore(site, *n);
    return std::string(stampOf(chosen(step, target, *n, prev)));
}

std::string navigateSnapshot(SnapshotFolderIndex& folder, int site, SnapshotStep step, DisplayMode mode,
                             std::string_view position, const Clock& clock) {
    return folder.read([&](const SnapshotNameSet& names) {
        return navigateSnapshot(names, site, step, mode, position, clock);
    });
}

} // namespace sentrovel
