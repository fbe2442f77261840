#pragma once

#include "MjpegServer.h"
#include "MonitorIni.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

namespace sentrovel::sim {

struct MonitorSimOptions {
    std::filesystem::path snaps, web, monitorIni;
    int sites = monitor::siteCount;
    std::chrono::milliseconds snapshotEvery{5000};
    std::chrono::milliseconds liveEvery{1000};
    // Site names written into Monitor.ini at start; empty ones keep what the file has.
    SiteNames names;
    bool video = true;
    int videoBasePort = monitor::videoBasePort;
    std::chrono::milliseconds frameEvery{200};
    // Not empty: a file "pause-N" in this folder pauses site N's video while it is there.
    std::filesystem::path videoControl;
};

// The monitoring component's part, played on timers: stored snapshots with
// their thumbnails, the live pictures rewritten in place, and each site's
// video on its port of 127.0.0.1.
class MonitorSim : public QObject {
    Q_OBJECT
public:
    explicit MonitorSim(MonitorSimOptions options, QObject* parent = nullptr);

    // Writes Monitor.ini and the first pictures, then runs on the timers.
    // Throws std::runtime_error when a folder or a port cannot be used.
    void start();

    void writeLivePictures();
    void writeStoredSnapshots();

private:
    std::string siteName(int site) const;
    bool videoPaused(int site) const;

    MonitorSimOptions options_;
    QTimer liveTimer_, snapshotTimer_;
    std::vector<std::unique_ptr<MjpegServer>> video_;
};

} // namespace sentrovel::sim
