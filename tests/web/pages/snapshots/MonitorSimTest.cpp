// The stand-in for the monitoring component, met by the engine's own readers.
#include "MonitorSim.h"

#include "BackCatalogue.h"
#include "MonitorIni.h"
#include "SnapshotFixture.h"
#include "base/DateTimeText.h"
#include "core/MessagePoller.h"
#include "core/SiteNameTable.h"
#include "web/pages/NavigateSnapshot.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace sentrovel::sim {
namespace {

namespace fs = std::filesystem;

// A missing or unreadable file gives a null image, whose size matches none of the expected sizes,
// so the check fails rather than throws.
QSize pictureSize(const fs::path& file) {
    return QImage(QString::fromStdString(file.string())).size();
}

// renameSite leaves a message in the Messages folder. The table keeps the old name until a poller
// tick reads that message and applies it to site 2 only.
TEST(MonitorSimRename, EngineReadsTheNewNameFromItsMessage) {
    test::TempFolder folder;
    writeSiteNames(folder.path(), {"Gate", "Yard", "Hall", "Roof"});
    SiteNameTable sites;
    sites.reloadAll(folder.path());
    renameSite(folder.path(), folder / "Messages", 2, "Back yard");
    EXPECT_EQ(sites.name(2), "Yard") << "not before the engine reads the message";
    // The poller watches the Messages folder and reloads names from the folder that holds them
    // into sites.
    MessagePoller poller(folder / "Messages", folder.path(), sites);
    EXPECT_EQ(poller.tick(), MessagePoller::Outcome::KeepRunning);
    EXPECT_EQ(sites.name(2), "Back yard");
    EXPECT_EQ(sites.name(1), "Gate");
    EXPECT_TRUE(fs::is_empty(folder / "Messages")) << "the engine deletes the message it acted on";
}

// Site 5 and a name with a line break are refused by throwing before any Messages folder is made.
TEST(MonitorSimRename, RefusesWhatMonitorIniCannotHold) {
    test::TempFolder folder;
    EXPECT_THROW(renameSite(folder.path(), folder / "Messages", 5, "Roof"), std::invalid_argument);
    EXPECT_THROW(renameSite(folder.path(), folder / "Messages", 1, "two\nlines"), std::invalid_argument);
    EXPECT_FALSE(fs::exists(folder / "Messages"));
}

TEST(MonitorSimBackCatalogue, LinkedSnapshotsAreNavigable) {
    test::TempFolder folder;
    const WallTime newest = test::localTime(2026, 7, 4, 12, 0, 0);
    const BackCatalogue catalogue{folder.path(), 2, 1000, newest, std::chrono::seconds(90), true};
    // The second fill creates nothing, because each name it would write already exists.
    EXPECT_EQ(fillLinked(catalogue, "picture", "thumb"), 1000u);
    EXPECT_EQ(fillLinked(catalogue, "picture", "thumb"), 0u) << "existing names are left alone";
    EXPECT_TRUE(fs::exists(folder / "Thumb" / "snapshot_2_20260704_120000.jpg"));

    const ManualClock clock(newest);
    const auto indexOwner = test::wholeIndex(folder.path());
    SnapshotFolderIndex& index = *indexOwner;
    // With 1000 pictures 90 seconds apart, the oldest is 999 steps (89910 seconds) before the
    // newest.
    const std::string oldest = fileStampText(newest - std::chrono::seconds(90 * 999));
    using enum SnapshotStep;
    EXPECT_EQ(navigateSnapshot(index, 2, StepPrevious, DisplayMode::Snaps, "now", clock), "20260704_120000");
    // One step back from the newest stamp, which ends 120000, goes 90 seconds earlier, to the
    // stamp ending 115830.
    EXPECT_EQ(navigateSnapshot(index, 2, StepPrevious, DisplayMode::Snaps, "20260704_120000", clock),
              "20260704_115830");
    EXPECT_EQ(navigateSnapshot(index, 2, StepSearch, DisplayMode::Snaps, "20200101_000000", clock), oldest);
    // The index holds exactly the 1000 names that fillLinked made.
    EXPECT_EQ(index.read([](const SnapshotNameSet& names) { return names.size(); }), 1000u);
}

class MonitorSimRun : public ::testing::Test {
protected:
    // Loading pictures with QImage and the simulator's timers need an application object. A
    // function-static one is made once for the suite and lives until exit. argc and argv are
    // static too, because Qt keeps using them for the application's lifetime.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "monitor_sim_test";
        static char* argv[] = {name, nullptr};
        static QGuiApplication app(argc, argv);
    }

    // Two sites, the first named "Gate", with no video. The picture, web and names folders all lie
    // under the test's temporary folder.
    MonitorSimOptions options() const {
        MonitorSimOptions o;
        o.snaps = folder / "Snaps";
        o.web = folder / "Web";
        o.monitorIni = folder.path();
        o.sites = 2;
        o.names = {"Gate", "", "", ""};
        o.video = false;
        // Long periods: the test calls the writers itself.
        o.snapshotEvery = o.liveEvery = std::chrono::hours(1);
        return o;
    }

    test::TempFolder folder;
};

TEST_F(MonitorSimRun, WritesPicturesWhereTheEngineLooks) {
    MonitorSim sim(options());
    // The checks below rely on start having written the names and one round of pictures before it
    // returns.
    sim.start();
    EXPECT_EQ(readSiteNames(folder.path())[0], "Gate");
    for (int site = 1; site <= 2; ++site) {
        EXPECT_EQ(pictureSize(folder / "Web" / monitor::liveSnapshotName(site)), QSize(640, 480));
        EXPECT_EQ(pictureSize(folder / "Web" / monitor::liveThumbnailName(site)), QSize(320, 240));
    }
    // The clock stands at the current time, so stepping back from "now" finds the picture that
    // start just wrote.
    const ManualClock clock(SystemClock::instance().now());
    const auto indexOwner = test::wholeIndex(folder / "Snaps");
    SnapshotFolderIndex& index = *indexOwner;
    const std::string newest =
        navigateSnapshot(index, 1, SnapshotStep::StepPrevious, DisplayMode::Snaps, "now", clock);
    const std::string name = monitor::storedSnapshotName(1, newest);
    EXPECT_EQ(pictureSize(folder / "Snaps" / name), QSize(640, 480));
    EXPECT_EQ(pictureSize(folder / "Snaps" / "Thumb" / name), QSize(320, 240));
    // Site 3 has no stored picture with the same stamp, because only two sites run.
    EXPECT_FALSE(fs::exists(folder / "Snaps" / monitor::storedSnapshotName(3, newest))) << "two sites only";
}

// Reads from a real socket what a browser's <img> would get.
std::string readVideo(int port, std::size_t bytes) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string received;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        if (write(fd, request.data(), request.size()) > 0) {
            char buffer[4096];
            // A read of 0 (closed) or -1 (error) ends the loop. Reads come in pieces of up to 4096
            // bytes, so the result may pass the asked size by less than one piece.
            for (ssize_t n; received.size() < bytes && (n = read(fd, buffer, sizeof buffer)) > 0;)
                received.append(buffer, std::size_t(n));
        }
    }
    close(fd);
    return received;
}

TEST_F(MonitorSimRun, ServesEachSiteAsMotionJpeg) {
    MonitorSimOptions o = options();
    o.video = true;
    // Deriving the ports from the process id keeps runs in different processes apart, and the
    // steps of four leave room for the ports above each base.
    o.videoBasePort = 23000 + int(getpid() % 2000) * 4;
    o.frameEvery = std::chrono::milliseconds(20);
    MonitorSim sim(o);
    sim.start();

    std::string received;
    QEventLoop loop;
    // The viewer reads on its own thread while the main thread runs the event loop that the
    // simulator serves from. When it is done, it posts quit into the loop's thread.
    std::thread viewer([&] {
        received = readVideo(o.videoBasePort + 2, 200'000);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Caps the wait at ten seconds in case the viewer never finishes.
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
    loop.exec();
    viewer.join();

    EXPECT_TRUE(received.starts_with("HTTP/1.0 200 OK\r\n"));
    EXPECT_NE(received.find("Content-Type: multipart/x-mixed-replace; boundary=frame"), std::string::npos);
    const auto first = received.find("--frame\r\nContent-Type: image/jpeg\r\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(received.find("--frame\r\n", first + 1), std::string::npos) << "frames keep coming";
    // The JPEG data begins after the blank line that ends the first part's headers, and its first
    // two bytes must be the JPEG start marker.
    const auto jpeg = received.find("\r\n\r\n", first) + 4;
    EXPECT_EQ(received.substr(jpeg, 2), "\xff\xd8") << "each part is a JPEG";
}

} // namespace
} // namespace sentrovel::sim
