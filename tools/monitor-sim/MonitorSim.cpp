/*
 * Drives the simulated monitoring output on Qt timers. start merges the configured names into
 * Monitor.ini and, when video is on, opens one MJPEG server per site. It then writes a first round
 * of pictures and starts two timers that repeat the live and the stored writes. Every picture is
 * drawn fresh, with the site's name read from Monitor.ini at that moment. The constructor only
 * connects the timers, so nothing happens until start is called.
 */
#include "MonitorSim.h"

#include "AtomicFile.h"
#include "SitePicture.h"
#include "base/DateTimeText.h"

namespace sentrovel::sim {

MonitorSim::MonitorSim(MonitorSimOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    connect(&liveTimer_, &QTimer::timeout, this, &MonitorSim::writeLivePictures);
    connect(&snapshotTimer_, &QTimer::timeout, this, &MonitorSim::writeStoredSnapshots);
}

void MonitorSim::start() {
    // Names already in the file are the base; an option name replaces its entry only when it is
    // not empty.
    SiteNames names = readSiteNames(options_.monitorIni);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!options_.names[i].empty())
            names[i] = options_.names[i];
    writeSiteNames(options_.monitorIni, names);
    if (options_.video) {
        for (int site = 1; site <= options_.sites; ++site) {
            // Each frame comes from the callback, so every frame is drawn anew; the port is
            // videoBasePort plus the site, e.g. 6000 + 2 = 6002.
            auto server = std::make_unique<MjpegServer>(
                [this, site] {
                    return drawSitePictures(site, siteName(site), SystemClock::instance().now()).full;
                },
                options_.frameEvery, [this, site] { return videoPaused(site); });
            server->listen(QHostAddress::LocalHost, quint16(options_.videoBasePort + site));
            video_.push_back(std::move(server));
        }
    }
    // Writing once before the timers start puts pictures on disk at once, instead of after the
    // first interval.
    writeLivePictures();
    writeStoredSnapshots();
    liveTimer_.start(options_.liveEvery);
    snapshotTimer_.start(options_.snapshotEvery);
}

bool MonitorSim::videoPaused(int site) const {
    std::error_code error;
    // An empty control folder never pauses; with the error_code overload, a failed check reads as
    // not paused rather than throwing.
    return !options_.videoControl.empty() &&
           std::filesystem::exists(options_.videoControl / ("pause-" + std::to_string(site)), error);
}

// Read each time, so a site renamed while running shows its new name.
std::string MonitorSim::siteName(int site) const {
    // site is 1-based, so it must lie from 1 to siteCount for the index to stay inside the array.
    return readSiteNames(options_.monitorIni)[std::size_t(site - 1)];
}

void MonitorSim::writeLivePictures() {
    const WallTime now = SystemClock::instance().now();
    for (int site = 1; site <= options_.sites; ++site) {
        const SitePictures pictures = drawSitePictures(site, siteName(site), now);
        // The live names are the same on each tick, so every tick replaces the previous pictures.
        writeFileAtomically(options_.web / monitor::liveThumbnailName(site), pictures.thumbnail);
        writeFileAtomically(options_.web / monitor::liveSnapshotName(site), pictures.full);
    }
}

void MonitorSim::writeStoredSnapshots() {
    const WallTime now = SystemClock::instance().now();
    for (int site = 1; site <= options_.sites; ++site) {
        const SitePictures pictures = drawSitePictures(site, siteName(site), now);
        // The name carries the time stamp, so each tick adds files; both files of a site come from
        // the same drawing and time.
        const std::string name = monitor::storedSnapshotName(site, fileStampText(now));
        // The thumbnail first: once the snapshot is listed, its thumbnail is there.
        writeFileAtomically(options_.snaps / monitor::thumbFolderName / name, pictures.thumbnail);
        writeFileAtomically(options_.snaps / name, pictures.full);
    }
}

} // namespace sentrovel::sim
