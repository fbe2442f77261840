// Snapshot names as a folder may hold them (the monitoring component's, and anything else named
// "snapshot_..."), a position and a search text as a visitor sends them: the name set answers
// as a plain sorted listing does, before and after changes; a step lands on the stamp of a name
// of the site or on the live marker; a search gives a real time stamp or "error".
// Input: control bytes (site, step, mode) NUL position NUL search text NUL names, one a line;
// the lines after a line "--" are changes ("-" before a name removes it).
#include "FuzzInput.h"
#include "base/Clock.h"
#include "web/pages/CalendarDate.h"
#include "web/pages/NavigateSnapshot.h"
#include "web/pages/ParseSearchDateTime.h"
#include "web/pages/SnapshotNameSet.h"
#include "web/pages/SnapshotNaming.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <sstream>
#include <stdexcept>

namespace {

using namespace sentrovel;
using fuzz::require;
using Listing = std::set<std::string, std::less<>>;

struct Names {
    Listing listing;
    SnapshotNameSet set;
};

// Only names the set keeps: those that begin with "snapshot_".
bool isSnapshotName(const std::string& name) {
    return name.starts_with("snapshot_");
}

Names loadNames(const std::string& text) {
    std::istringstream lines(text);
    Names names;
    SnapshotNameSet::Loader loader;
    std::vector<NameChange> changes;
    bool changing = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "--") {
            changing = true;
            continue;
        }
        const bool removed = changing && line.starts_with("-");
        const std::string name = removed ? line.substr(1) : line;
        if (!isSnapshotName(name))
            continue;
        if (!changing) {
            loader.add(name);
            names.listing.insert(name);
        } else {
            changes.push_back({name, !removed});
        }
    }
    names.set = loader.finish();
    require(names.set.size() == names.listing.size(), "the set holds every name once");
    names.set.apply(changes);
    for (const auto& change : changes) {
        if (change.present)
            names.listing.insert(change.name);
        else
            names.listing.erase(change.name);
    }
    require(names.set.size() == names.listing.size(), "the changes leave every name once");
    return names;
}

// The site's run of the listing: the names beginning with its prefix.
std::vector<std::string> siteNames(const Listing& listing, int site) {
    std::vector<std::string> run;
    const std::string prefix = sitePrefix(site);
    std::copy_if(listing.begin(), listing.end(), std::back_inserter(run),
                 [&](const std::string& name) { return name.starts_with(prefix); });
    return run;
}

void requireSameAnswers(const Names& names, int site, const std::string& target) {
    const auto run = siteNames(names.listing, site);
    const auto atOrAfter = std::lower_bound(run.begin(), run.end(), target);
    const auto after = std::upper_bound(run.begin(), run.end(), target);
    const auto answer = [&](auto at) { return at == run.end() ? std::nullopt : std::optional(*at); };
    require(names.set.first(site, target, SnapshotNameSet::Bound::AtOrAfter) == answer(atOrAfter),
            "first at or after answers as the listing");
    require(names.set.first(site, target, SnapshotNameSet::Bound::After) == answer(after),
            "first after answers as the listing");
    const auto before = atOrAfter == run.begin() ? std::nullopt : std::optional(*std::prev(atOrAfter));
    require(names.set.lastBefore(site, target) == before, "last before answers as the listing");
    require(names.set.last(site) == (run.empty() ? std::nullopt : std::optional(run.back())),
            "last answers as the listing");
}

bool isDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view digits) {
    return std::stoi(std::string(digits));
}

void requireSearchStamp(const std::string& stamp) {
    if (stamp == searchError)
        return;
    require(stamp.size() == 15 && stamp[8] == '_' && isDigits(stamp.substr(0, 8)) &&
                isDigits(stamp.substr(9)),
            "a search gives yyyymmdd_hhnnss");
    require(CalendarDate::isValid(number(stamp.substr(0, 4)), number(stamp.substr(4, 2)),
                                  number(stamp.substr(6, 2))),
            "a search gives a real date");
    require(number(stamp.substr(9, 2)) <= 23 && number(stamp.substr(11, 2)) <= 59 && stamp.substr(13) == "00",
            "a search gives a real time on the minute");
}

void requireStepLands(const Names& names, int site, SnapshotStep step, DisplayMode mode,
                      const std::string& position, const Clock& clock) {
    std::string landed;
    try {
        landed = navigateSnapshot(names.set, site, step, mode, position, clock);
    } catch (const std::invalid_argument&) {
        require(step == SnapshotStep::StepNextDay || step == SnapshotStep::StepPreviousDay,
                "only a day step needs the position's date");
        return;
    }
    if (landed == valuesOf(mode).liveMarker)
        return;
    const auto run = siteNames(names.listing, site);
    require(
        std::any_of(run.begin(), run.end(), [&](const std::string& name) { return stampOf(name) == landed; }),
        "a step lands on the stamp of one of the site's names");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::fields(data, size, 4);
    const std::string &control = parts[0], &position = parts[1], &search = parts[2];
    const auto controlByte = [&](std::size_t index) {
        return index < control.size() ? static_cast<unsigned char>(control[index]) : 0;
    };
    const int site = controlByte(0) % 12;
    const auto step = static_cast<SnapshotStep>(controlByte(1) % 7);
    const DisplayMode mode = controlByte(2) % 2 ? DisplayMode::Thumbs : DisplayMode::Snaps;
    static const ManualClock clock(WallTime(std::chrono::sys_days(std::chrono::year(2026) / 12 / 13)));

    const Names names = loadNames(parts[3]);
    requireSameAnswers(names, site, position);
    requireSameAnswers(names, site, sitePrefix(site) + "_" + position);
    requireStepLands(names, site, step, mode, position, clock);
    requireSearchStamp(parseSearchDateTime(position, search, clock));
    return 0;
}
