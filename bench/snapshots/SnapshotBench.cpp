// A navigation step (one click on the site page) through the folder index, against
// the plain walk of the folder that lists it on every click, at 10 000, 100 000 and
// 1 000 000 stored snapshots of one site in a real folder; plus the index's memory per
// snapshot, its first listing and a click made while it lists (answered from what is
// known after at most the index's wait).
// Then a year and more, from names fed to the index (no folder): 10 000 000 snapshots of one
// site and 3 000 000 of each of four sites: memory per snapshot, loading, a step's p50/p99, a
// day's search and calendar, and one new snapshot arriving between viewers' clicks.
//   bench-snapshots [--sizes 10000,100000,1000000] [--fed 10000000,3000000] [--steps N] [--folder DIR]
// --folder keeps the filled folders there for the next run (filling 1 000 000
// takes about fifteen seconds); otherwise they go to a temporary folder and are removed.
// The walk is measured up to 1 000 000 snapshots (it takes seconds a click beyond).
#include "BackCatalogue.h"
#include "SnapshotReferenceWalk.h"
#include "base/DateTimeText.h"
#include "core/MonitorFiles.h"
#include "web/pages/NavigateSnapshot.h"
#include "web/pages/SiteTimeline.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <malloc.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace sentrovel;
namespace fs = std::filesystem;
using Clock_ = std::chrono::steady_clock;

namespace {

constexpr int site = 1;
constexpr auto every = std::chrono::seconds(60);

struct Options {
    std::vector<std::size_t> sizes{10'000, 100'000, 1'000'000};
    std::vector<std::size_t> fed{10'000'000, 3'000'000}; // one site; each of four sites
    std::size_t steps = 5000;
    fs::path folder;
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--sizes" || name == "--fed") {
            auto& sizes = name == "--sizes" ? options.sizes : options.fed;
            sizes.clear();
            std::stringstream list(value);
            for (std::string size; std::getline(list, size, ',');)
                sizes.push_back(std::stoul(size));
        } else if (name == "--steps") {
            options.steps = std::stoul(value);
        } else if (name == "--folder") {
            options.folder = value;
        } else {
            std::cerr
                << "usage: bench-snapshots [--sizes A,B,...] [--fed ONE,EACH] [--steps N] [--folder DIR]\n";
            std::exit(2);
        }
    }
    return options;
}

// What the program holds from malloc, the large blocks it maps included.
double heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

double millisecondsSince(Clock_::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock_::now() - start).count();
}

struct Spread {
    double median, p99;
};

Spread spreadOf(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        return samples[std::min(samples.size() - 1, std::size_t(q * double(samples.size())))];
    };
    return {at(0.5), at(0.99)};
}

// A click: a step and the position it starts from, as a user browsing the history makes them.
struct Click {
    SnapshotStep step;
    std::string position;
};

std::vector<Click> randomClicks(std::size_t count, std::size_t size, WallTime newest, unsigned seed) {
    static const SnapshotStep steps[] = {SnapshotStep::StepPrevious, SnapshotStep::StepNext,
                                         SnapshotStep::StepPreviousDay, SnapshotStep::StepNextDay,
                                         SnapshotStep::StepSearch};
    std::mt19937 random(seed);
    std::vector<Click> clicks;
    for (std::size_t i = 0; i < count; ++i) {
        const auto back = std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
        const bool live = std::uniform_int_distribution<int>(0, 9)(random) == 0;
        clicks.push_back({steps[random() % 5], live ? "now" : fileStampText(newest - every * long(back))});
    }
    return clicks;
}

struct Row {
    std::size_t size;
    double buildMs, walkListMs, stepDuringBuildMs;
    std::string clickDuringListing;
    Spread index, walk;
    double heapBytes, accountedBytes;
};

constexpr std::size_t largestWalk = 1'000'000;
// Reads that wait for the whole listing, to time it.
const FolderListing wholeListing{std::chrono::minutes(10), {}};

Row measure(const fs::path& folder, std::size_t size, std::size_t steps, WallTime newest) {
    const ManualClock clock(newest + std::chrono::hours(1));
    Row row{};
    row.size = size;
    const bool walked = size <= largestWalk;

    // One walk that lists everything (a step past the newest), warm.
    auto start = Clock_::now();
    if (walked) {
        test::referenceNavigate(folder, site, SnapshotStep::StepNext, DisplayMode::Snaps, "now", clock);
        start = Clock_::now();
        test::referenceNavigate(folder, site, SnapshotStep::StepNext, DisplayMode::Snaps, "now", clock);
        row.walkListMs = millisecondsSince(start);
    }

    // A click that arrives while the index lists, as the engine makes it: answered after at most
    // the index's wait, from what is known by then.
    {
        start = Clock_::now();
        SnapshotFolderIndex listing(folder);
        row.clickDuringListing =
            navigateSnapshot(listing, site, SnapshotStep::StepPrevious, DisplayMode::Snaps, "now", clock);
        row.stepDuringBuildMs = millisecondsSince(start);
    }

    // The first listing: an index whose reads wait for it.
    const auto heapBefore = heapInUse();
    start = Clock_::now();
    SnapshotFolderIndex index(folder, std::make_unique<FolderWatch>(), {}, wholeListing);
    index.read([](const SnapshotNameSet&) { return 0; });
    row.buildMs = millisecondsSince(start);
    row.heapBytes = (heapInUse() - heapBefore) / double(size);
    row.accountedBytes =
        double(index.read([](const SnapshotNameSet& n) { return n.memoryBytes(); })) / double(size);

    std::vector<double> indexed;
    for (const auto& click : randomClicks(steps, size, newest, 1)) {
        start = Clock_::now();
        navigateSnapshot(index, site, click.step, DisplayMode::Snaps, click.position, clock);
        indexed.push_back(millisecondsSince(start));
    }
    row.index = spreadOf(indexed);
    if (!walked)
        return row;

    // The walk costs up to a second a click at the largest size: fewer clicks, same kind.
    const std::size_t walks = std::clamp<std::size_t>(5'000'000 / size, 15, 200);
    std::vector<double> walkedClicks;
    for (const auto& click : randomClicks(walks, size, newest, 2)) {
        start = Clock_::now();
        test::referenceNavigate(folder, site, click.step, DisplayMode::Snaps, click.position, clock);
        walkedClicks.push_back(millisecondsSince(start));
    }
    row.walk = spreadOf(walkedClicks);
    return row;
}

// The names of count snapshots of each of sites, one every `every` back from newest.
struct FedRow {
    std::size_t sites, each;
    double loadMs, heapBytes, accountedBytes;
    Spread step, daySearch, calendar, arrival, clickBetweenArrivals;
    bool arrivalSeen;
};

FedRow measureFed(std::size_t sites, std::size_t each, std::size_t steps, WallTime newest) {
    const ManualClock clock(newest + std::chrono::hours(1));
    FedRow row{};
    row.sites = sites, row.each = each;
    // The names first, packed end to end (they are all as long), so only loading is timed.
    const std::size_t length = monitor::storedSnapshotName(1, fileStampText(newest)).size();
    std::string packed;
    packed.reserve(sites * each * length);
    for (std::size_t s = 1; s <= sites; ++s)
        for (std::size_t i = 0; i < each; ++i)
            packed += monitor::storedSnapshotName(int(s), fileStampText(newest - every * long(i)));
    const auto heapBefore = heapInUse();
    auto start = Clock_::now();
    SnapshotNameSet::Loader loader;
    for (std::size_t at = 0; at < packed.size(); at += length)
        loader.add(std::string_view(packed).substr(at, length));
    SnapshotNameSet set = loader.finish();
    row.loadMs = millisecondsSince(start);
    row.heapBytes = (heapInUse() - heapBefore) / double(sites * each);
    row.accountedBytes = double(set.memoryBytes()) / double(sites * each);

    const auto timed = [](auto&& what) {
        const auto at = Clock_::now();
        what();
        return millisecondsSince(at);
    };
    std::vector<double> stepTimes, searchTimes, calendarTimes;
    for (const auto& click : randomClicks(steps, each, newest, 3))
        stepTimes.push_back(timed([&] {
            navigateSnapshot(set, 1 + int(stepTimes.size() % sites), click.step, DisplayMode::Snaps,
                             click.position, clock);
        }));
    row.step = spreadOf(stepTimes);
    // A day's search: a time typed for some day of the history, and the calendar of that day
    // (its hours and neighbours, as the site page asks for them).
    for (const auto& click : randomClicks(steps, each, newest, 4)) {
        if (click.position == "now")
            continue;
        const std::string searched = click.position.substr(0, 9) + "120000";
        searchTimes.push_back(timed([&] {
            navigateSnapshot(set, 1, SnapshotStep::StepSearch, DisplayMode::Snaps, searched, clock);
        }));
        const std::uint64_t key = std::stoull(click.position.substr(0, 8) + click.position.substr(9));
        calendarTimes.push_back(timed([&] {
            set.hourCounts(1, std::uint32_t(key / 1000000));
            set.around(1, key, timelineNeighbours, timelineNeighbours);
        }));
    }
    row.daySearch = spreadOf(searchTimes);
    row.calendar = spreadOf(calendarTimes);

    // Pictures keep coming while viewers browse: one new snapshot of site 1 (and the oldest of
    // it going, as a full disk's rotation makes it), then a click.
    std::vector<double> arrivals, clicks;
    row.arrivalSeen = true;
    const auto clicksBetween = randomClicks(steps, each, newest, 5);
    for (std::size_t i = 0; i < std::min<std::size_t>(steps, 2000); ++i) {
        const std::string added = fileStampText(newest + every * long(i + 1));
        const std::string oldest = fileStampText(newest - every * long(each - 1 - i));
        arrivals.push_back(timed([&] {
            set.apply({{monitor::storedSnapshotName(1, added), true},
                       {monitor::storedSnapshotName(1, oldest), false}});
        }));
        const ManualClock later(newest + every * long(i + 1) + std::chrono::hours(1));
        row.arrivalSeen = row.arrivalSeen && navigateSnapshot(set, 1, SnapshotStep::StepPrevious,
                                                              DisplayMode::Snaps, "now", later) == added;
        const Click& click = clicksBetween[i];
        clicks.push_back(
            timed([&] { navigateSnapshot(set, 1, click.step, DisplayMode::Snaps, click.position, later); }));
    }
    row.arrival = spreadOf(arrivals);
    row.clickBetweenArrivals = spreadOf(clicks);
    return row;
}

fs::path filledFolder(const fs::path& root, std::size_t size, WallTime newest) {
    const fs::path folder = root / ("snaps-" + std::to_string(size));
    fs::create_directories(folder);
    const sim::BackCatalogue catalogue{folder, site, size, newest, every, false};
    const auto start = Clock_::now();
    const std::size_t made = sim::fillLinked(catalogue, "jpeg", "");
    if (made > 0)
        std::printf("filled %zu snapshots in %.1f s\n", made, millisecondsSince(start) / 1000);
    return folder;
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    // One arena for every thread, so the heap figures include what the index's thread allocates.
    mallopt(M_ARENA_MAX, 1);
    const bool temporary = options.folder.empty();
    const fs::path root =
        temporary ? fs::temp_directory_path() / ("sentrovel-bench-snapshots-" + std::to_string(getpid()))
                  : options.folder;
    // A fixed newest time, so a kept folder is the same folder next run.
    std::tm fields{};
    fields.tm_year = 2026 - 1900, fields.tm_mon = 6, fields.tm_mday = 4, fields.tm_hour = 12,
    fields.tm_isdst = -1;
    const WallTime newest = std::chrono::system_clock::from_time_t(std::mktime(&fields));

    std::vector<Row> rows;
    for (const std::size_t size : options.sizes)
        rows.push_back(measure(filledFolder(root, size, newest), size, options.steps, newest));
    if (temporary)
        fs::remove_all(root);

    std::printf(
        "\nReal folders (one site):\n%10s | %10s %10s | %10s %10s | %8s | %9s %9s | %12s %-16s | %6s %6s\n",
        "snapshots", "index p50", "index p99", "walk p50", "walk p99", "ratio", "listing", "one walk",
        "click@listing", "answered", "heap B", "count B");
    for (const auto& r : rows)
        std::printf(
            "%10zu | %7.1f us %7.1f us | %7.2f ms %7.2f ms | %7.0fx | %6.0f ms %6.0f ms | %9.1f ms %-16s | "
            "%6.1f %6.1f\n",
            r.size, r.index.median * 1000, r.index.p99 * 1000, r.walk.median, r.walk.p99,
            r.walk.median > 0 ? r.walk.median / r.index.median : 0.0, r.buildMs, r.walkListMs,
            r.stepDuringBuildMs, r.clickDuringListing.c_str(), r.heapBytes, r.accountedBytes);

    if (options.fed.size() == 2) {
        std::printf(
            "\nNames fed to the index (no folder):\n%15s | %8s %7s %7s | %9s %9s | %9s %9s | %9s %9s | "
            "%9s %9s | %9s %9s | %s\n",
            "snapshots", "load", "heap B", "count B", "step p50", "step p99", "search p50", "p99", "calendar",
            "p99", "arrival", "p99", "click", "p99", "arrival seen by the next step");
        for (const auto& [sites, each] :
             {std::pair<std::size_t, std::size_t>{1, options.fed[0]}, {4, options.fed[1]}}) {
            const FedRow r = measureFed(sites, each, options.steps, newest);
            std::printf(
                "%2zu x %10zu | %5.0f ms %7.2f %7.2f | %6.2f us %6.2f us | %6.2f us %6.2f us | %6.2f us "
                "%6.2f us | %6.2f us %6.2f us | %6.2f us %6.2f us | %s\n",
                r.sites, r.each, r.loadMs, r.heapBytes, r.accountedBytes, r.step.median * 1000,
                r.step.p99 * 1000, r.daySearch.median * 1000, r.daySearch.p99 * 1000,
                r.calendar.median * 1000, r.calendar.p99 * 1000, r.arrival.median * 1000,
                r.arrival.p99 * 1000, r.clickBetweenArrivals.median * 1000, r.clickBetweenArrivals.p99 * 1000,
                r.arrivalSeen ? "yes" : "NO");
        }
        std::printf("targets at 10 000 000: <= 8 bytes a snapshot, step p50 <= 10 us, first listing <= 3 s, "
                    "a new snapshot seen by the next step\n");
    }
    return 0;
}
