// A navigation step (one click on the site page) through the folder index, against
// the plain walk of the folder that lists it on every click, at 10 000, 100 000 and
// 1 000 000 stored snapshots of one site; plus the index's memory per snapshot and
// the cost of building it.
//   bench-snapshots [--sizes 10000,100000,1000000] [--steps N] [--folder DIR]
// --folder keeps the filled folders there for the next run (filling 1 000 000
// takes about ten seconds); otherwise they go to a temporary folder and are removed.
#include "BackCatalogue.h"
#include "SnapshotReferenceWalk.h"
#include "base/DateTimeText.h"
#include "web/pages/NavigateSnapshot.h"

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
    std::size_t steps = 5000;
    fs::path folder;
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--sizes") {
            options.sizes.clear();
            std::stringstream list(value);
            for (std::string size; std::getline(list, size, ',');)
                options.sizes.push_back(std::stoul(size));
        } else if (name == "--steps") {
            options.steps = std::stoul(value);
        } else if (name == "--folder") {
            options.folder = value;
        } else {
            std::cerr << "usage: bench-snapshots [--sizes A,B,...] [--steps N] [--folder DIR]\n";
            std::exit(2);
        }
    }
    return options;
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
    Spread index, walk;
    double heapBytes, accountedBytes;
};

Row measure(const fs::path& folder, std::size_t size, std::size_t steps, WallTime newest) {
    const ManualClock clock(newest + std::chrono::hours(1));
    Row row{};
    row.size = size;

    // One walk that lists everything (a step past the newest), warm.
    test::referenceNavigate(folder, site, SnapshotStep::StepNext, DisplayMode::Snaps, "now", clock);
    auto start = Clock_::now();
    test::referenceNavigate(folder, site, SnapshotStep::StepNext, DisplayMode::Snaps, "now", clock);
    row.walkListMs = millisecondsSince(start);

    // A click that arrives while the index is being built waits for it.
    const auto heapBefore = mallinfo2().uordblks;
    start = Clock_::now();
    SnapshotFolderIndex index(folder);
    navigateSnapshot(index, site, SnapshotStep::StepPrevious, DisplayMode::Snaps, "now", clock);
    row.stepDuringBuildMs = millisecondsSince(start);
    row.heapBytes = double(mallinfo2().uordblks - heapBefore) / double(size);
    row.accountedBytes =
        double(index.read([](const SnapshotNameSet& n) { return n.memoryBytes(); })) / double(size);

    // Build alone: a second index, timed until its listing is done.
    start = Clock_::now();
    {
        SnapshotFolderIndex again(folder);
        again.read([](const SnapshotNameSet&) { return 0; });
        row.buildMs = millisecondsSince(start);
    }

    std::vector<double> indexed;
    for (const auto& click : randomClicks(steps, size, newest, 1)) {
        start = Clock_::now();
        navigateSnapshot(index, site, click.step, DisplayMode::Snaps, click.position, clock);
        indexed.push_back(millisecondsSince(start));
    }
    row.index = spreadOf(indexed);

    // The walk costs up to a second a click at the largest size: fewer clicks, same kind.
    const std::size_t walks = std::clamp<std::size_t>(5'000'000 / size, 15, 200);
    std::vector<double> walked;
    for (const auto& click : randomClicks(walks, size, newest, 2)) {
        start = Clock_::now();
        test::referenceNavigate(folder, site, click.step, DisplayMode::Snaps, click.position, clock);
        walked.push_back(millisecondsSince(start));
    }
    row.walk = spreadOf(walked);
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

    std::printf("\n%10s | %10s %10s | %10s %10s | %7s | %9s %9s %11s | %8s %8s\n", "snapshots", "index p50",
                "index p99", "walk p50", "walk p99", "ratio", "build", "one walk", "click@build", "heap B",
                "count B");
    for (const auto& r : rows)
        std::printf("%10zu | %7.1f us %7.1f us | %7.2f ms %7.2f ms | %6.0fx | %6.1f ms %6.1f ms %8.1f ms | "
                    "%8.1f %8.1f\n",
                    r.size, r.index.median * 1000, r.index.p99 * 1000, r.walk.median, r.walk.p99,
                    r.walk.median / r.index.median, r.buildMs, r.walkListMs, r.stepDuringBuildMs, r.heapBytes,
                    r.accountedBytes);
    const Row& largest = rows.back();
    std::printf(
        "\nat %zu snapshots: median click %.1f us (target < 1000 us), %.0f times faster than the walk "
        "(target >= 100), %.1f bytes per snapshot (target < 64), build %.0f ms against one walk %.0f ms, "
        "a click during the build answered in %.0f ms against the walk's median %.0f ms\n",
        largest.size, largest.index.median * 1000, largest.walk.median / largest.index.median,
        largest.heapBytes, largest.buildMs, largest.walkListMs, largest.stepDuringBuildMs,
        largest.walk.median);
    return 0;
}
