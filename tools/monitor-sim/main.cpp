// monitor-sim: a stand-in for the monitoring component, writing what the engine reads.
//   monitor-sim run --snaps DIR --web DIR --monitor-ini DIR [--sites N] [--interval SECONDS]
//                   [--live-interval SECONDS] [--name SITE=TEXT]... [--history COUNT]
//                   [--history-every SECONDS] [--no-video] [--video-base-port N]
//                   [--frame-every SECONDS] [--video-control DIR]
// --video-control DIR: while a file "pause-N" is in DIR, site N's video sends no frames
// (its viewers stay connected), as a camera that stops sending would.
// --history COUNT draws COUNT earlier snapshots per site, one every --history-every
// seconds, for a site that has none yet.
//   monitor-sim rename --monitor-ini DIR --messages DIR SITE NAME
//   monitor-sim fill --snaps DIR --site N --count N [--every SECONDS] [--newest yyyymmdd_hhnnss]
//                    [--monitor-ini DIR] [--linked] [--no-thumbnails]
// "run" draws pictures with their time stamp and serves each site's video as MJPEG on
// 127.0.0.1, port 6000 + site. "rename" changes a site's name the way the component
// does: Monitor.ini, then a message file for the engine. "fill" writes a back catalogue
// of stored snapshots; with --linked every one is a hard link to one picture, which
// makes a million of them in seconds.
#include "BackCatalogue.h"
#include "MonitorIni.h"
#include "MonitorSim.h"
#include "SitePicture.h"
#include "base/DateTimeText.h"
#include "core/MonitorFiles.h"

#include <QGuiApplication>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <map>
#include <optional>
#include <vector>

using namespace sentrovel;
using namespace sentrovel::sim;

namespace {

[[noreturn]] void usage(const std::string& problem) {
    std::cerr << "monitor-sim: " << problem << "\n"
              << "Usage: monitor-sim run --snaps DIR --web DIR --monitor-ini DIR [--sites N] [--interval S]\n"
                 "                       [--live-interval S] [--name SITE=TEXT]... [--history COUNT]\n"
                 "                       [--history-every S] [--no-video] [--video-base-port N]\n"
                 "                       [--frame-every S] [--video-control DIR]\n"
                 "       monitor-sim rename --monitor-ini DIR --messages DIR SITE NAME\n"
                 "       monitor-sim fill --snaps DIR --site N --count N [--every S]\n"
                 "                        [--newest yyyymmdd_hhnnss] [--monitor-ini DIR] [--linked]\n"
                 "                        [--no-thumbnails]\n";
    std::exit(2);
}

// Options with a value, flags, and the words left over.
struct CommandLine {
    std::multimap<std::string, std::string> values;
    std::vector<std::string> flags, words;

    std::optional<std::string> value(const std::string& name) const {
        const auto found = values.find(name);
        return found == values.end() ? std::nullopt : std::optional(found->second);
    }
    std::string required(const std::string& name) const {
        const auto found = value(name);
        if (!found)
            usage(name + " is missing");
        return *found;
    }
    bool flag(const std::string& name) const {
        return std::find(flags.begin(), flags.end(), name) != flags.end();
    }
};

CommandLine parse(int argc, char** argv, const std::vector<std::string>& flagNames) {
    CommandLine line;
    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        if (!word.starts_with("--"))
            line.words.push_back(word);
        else if (std::find(flagNames.begin(), flagNames.end(), word) != flagNames.end())
            line.flags.push_back(word);
        else if (i + 1 < argc)
            line.values.emplace(word, argv[++i]);
        else
            usage(word + " needs a value");
    }
    return line;
}

long number(const std::string& text, long minimum, long maximum, const std::string& what) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < minimum || value > maximum)
        usage(what + " must be a number from " + std::to_string(minimum) + " to " + std::to_string(maximum));
    return value;
}

std::chrono::milliseconds seconds(const std::string& text, const std::string& what) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(value >= 0.01 && value <= 86400))
        usage(what + " must be a number of seconds from 0.01 to 86400");
    return std::chrono::milliseconds(long(value * 1000));
}

WallTime stampTime(const std::string& stamp) {
    std::tm fields{};
    if (stamp.size() != 15 || !strptime(stamp.c_str(), "%Y%m%d_%H%M%S", &fields))
        usage("--newest must be written yyyymmdd_hhnnss");
    fields.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&fields));
}

// Whether the folder holds a stored snapshot of the site older than newest.
bool hasStoredSnapshots(const std::filesystem::path& folder, int site, WallTime before) {
    const std::string prefix = monitor::snapshotPrefix + std::to_string(site) + "_",
                      limit = monitor::storedSnapshotName(site, fileStampText(before));
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error))
        if (const auto name = entry->path().filename().string(); name.starts_with(prefix) && name <= limit)
            return true;
    return false;
}

// Pictures are drawn without a display.
void useOffscreenPictures() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

int run(int argc, char** argv) {
    const CommandLine line = parse(argc, argv, {"--no-video"});
    MonitorSimOptions options;
    options.snaps = line.required("--snaps");
    options.web = line.required("--web");
    options.monitorIni = line.required("--monitor-ini");
    options.sites = int(number(line.value("--sites").value_or("4"), 1, monitor::siteCount, "--sites"));
    options.snapshotEvery = seconds(line.value("--interval").value_or("5"), "--interval");
    options.liveEvery = seconds(line.value("--live-interval").value_or("1"), "--live-interval");
    options.video = !line.flag("--no-video");
    options.videoBasePort =
        int(number(line.value("--video-base-port").value_or("6000"), 1, 65531, "--video-base-port"));
    options.frameEvery = seconds(line.value("--frame-every").value_or("0.2"), "--frame-every");
    options.videoControl = line.value("--video-control").value_or("");
    for (auto [at, end] = line.values.equal_range("--name"); at != end; ++at) {
        const auto equals = at->second.find('=');
        if (equals == std::string::npos)
            usage("--name takes SITE=TEXT");
        const long site = number(at->second.substr(0, equals), 1, monitor::siteCount, "the site of --name");
        options.names[std::size_t(site - 1)] = at->second.substr(equals + 1);
    }
    const long history = number(line.value("--history").value_or("0"), 0, 100000, "--history");
    const auto historyEvery = std::chrono::duration_cast<std::chrono::seconds>(
        seconds(line.value("--history-every").value_or("600"), "--history-every"));

    useOffscreenPictures();
    QGuiApplication app(argc, argv);
    MonitorSim sim(options);
    sim.start();
    if (history > 0) {
        const SiteNames names = readSiteNames(options.monitorIni);
        for (int site = 1; site <= options.sites; ++site) {
            // A site that already has a history keeps it: a restart adds no second one.
            if (hasStoredSnapshots(options.snaps, site, SystemClock::instance().now() - historyEvery))
                continue;
            const BackCatalogue catalogue{options.snaps,        site,
                                          std::size_t(history), SystemClock::instance().now() - historyEvery,
                                          historyEvery,         true};
            const std::string name = names[std::size_t(site - 1)];
            fillDrawn(catalogue, [&](WallTime time) {
                const SitePictures pictures = drawSitePictures(site, name, time);
                return DrawnPictures{pictures.full, pictures.thumbnail};
            });
        }
    }
    std::cout << "monitor-sim: " << options.sites << " sites, snapshots in " << options.snaps.string()
              << std::endl;
    return app.exec();
}

int rename(int argc, char** argv) {
    const CommandLine line = parse(argc, argv, {});
    if (line.words.size() != 2)
        usage("rename takes SITE and NAME");
    const int site = int(number(line.words[0], 1, monitor::siteCount, "SITE"));
    renameSite(line.required("--monitor-ini"), line.required("--messages"), site, line.words[1]);
    return 0;
}

int fill(int argc, char** argv) {
    const CommandLine line = parse(argc, argv, {"--linked", "--no-thumbnails"});
    BackCatalogue catalogue;
    catalogue.snapsFolder = line.required("--snaps");
    catalogue.site = int(number(line.required("--site"), 1, monitor::siteCount, "--site"));
    catalogue.count = std::size_t(number(line.required("--count"), 1, 100'000'000, "--count"));
    catalogue.every = std::chrono::duration_cast<std::chrono::seconds>(
        seconds(line.value("--every").value_or("60"), "--every"));
    if (catalogue.every.count() < 1)
        usage("--every must be at least one second: names differ by the second");
    catalogue.newest =
        line.value("--newest") ? stampTime(*line.value("--newest")) : SystemClock::instance().now();
    catalogue.thumbnails = !line.flag("--no-thumbnails");

    useOffscreenPictures();
    QGuiApplication app(argc, argv);
    const auto iniFolder = line.value("--monitor-ini");
    const std::string name = iniFolder ? readSiteNames(*iniFolder)[std::size_t(catalogue.site - 1)] : "";
    const auto draw = [&](WallTime time) {
        const SitePictures pictures = drawSitePictures(catalogue.site, name, time);
        return DrawnPictures{pictures.full, pictures.thumbnail};
    };
    std::size_t made = 0;
    if (line.flag("--linked")) {
        const DrawnPictures one = draw(catalogue.newest);
        made = fillLinked(catalogue, one.full, one.thumbnail);
    } else {
        made = fillDrawn(catalogue, draw);
    }
    std::cout << made << " snapshots of site " << catalogue.site << " written" << std::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "run")
            return run(argc, argv);
        if (command == "rename")
            return rename(argc, argv);
        if (command == "fill")
            return fill(argc, argv);
        usage(command.empty() ? "a command is needed" : "unknown command " + command);
    } catch (const std::exception& error) {
        std::cerr << "monitor-sim: " << error.what() << std::endl;
        return 1;
    }
}
