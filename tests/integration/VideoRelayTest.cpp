// The sites' videos through the real engine, from the real monitoring component's stand-in, to
// real viewers' connections: one login, one connection at the component per site however many
// watch, sessions kept alive by watching, and a component that pauses, leaves and comes back.
#include "support/EngineProcess.h"
#include "support/FreePort.h"
#include "support/HttpReply.h"
#include "support/SimProcess.h"
#include "support/StreamClient.h"
#include "support/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::basicHeader;
using test::EngineProcess;
using test::freePort;
using test::httpGet;
using test::Reply;
using test::StreamClient;
using test::TempFolder;
using test::waitFor;
using test::writeFile;

// Basic header for the viewer:pw account in Installation.ini, used by default for every stream
// request.
const std::string login = basicHeader("viewer:pw");
// Separator line the relay writes before each picture; picturesFlow waits for it.
constexpr const char* boundary = "--sentrovelframe\r\n";

// Established connections whose local end is `port`: at a server, the clients it serves now.
std::size_t connectionsAt(unsigned short port) {
    // Counts rows of the kernel's IPv4 table only. The local address is hex "IP:PORT" and state
    // "01" is ESTABLISHED, so a local "0100007F:1F90" has port 0x1F90 = 8080.
    std::size_t count = 0;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the titles
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // The port is the hex text after the colon of the local address, parsed in base 16.
        if (state == "01" && std::stoul(local.substr(local.find(':') + 1), nullptr, 16) == port)
            ++count;
    }
    return count;
}

// The monitoring component's stand-in, drawing a picture every 50 ms for each of two sites.
class MonitorSim {
public:
    // Runs monitor-sim from the binary's folder with two sites and snapshot intervals of a day, so
    // only video matters. It draws a picture every 0.05 s on ports above basePort and watches the
    // control folder, where a test creates pause-1.
    MonitorSim(const fs::path& folder, unsigned short basePort) {
        std::vector<std::string> arguments = {
            (fs::path(SENTROVEL_BINARY).parent_path() / "monitor-sim").string(),
            "run",
            "--snaps",
            (folder / "Snaps").string(),
            "--web",
            (folder / "Web").string(),
            "--monitor-ini",
            (folder / "Monitor").string(),
            "--sites",
            "2",
            "--interval",
            "86400",
            "--live-interval",
            "86400",
            "--video-base-port",
            std::to_string(basePort),
            "--frame-every",
            "0.05",
            "--video-control",
            (folder / "control").string()};
        // argv points into `arguments`, which must still live when posix_spawn runs; the list ends
        // with nullptr.
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // QT_QPA_PLATFORM=offscreen comes first, followed by a copy of the test's own environment.
        std::vector<std::string> environment = {"QT_QPA_PLATFORM=offscreen"};
        for (char** variable = environ; *variable; ++variable)
            environment.emplace_back(*variable);
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        ::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data());
    }
    // Killing and reaping the process closes its video ports. component.reset() relies on this to
    // make the component leave.
    ~MonitorSim() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // Copies are deleted so no two objects kill and reap the same pid.
    MonitorSim(const MonitorSim&) = delete;
    MonitorSim& operator=(const MonitorSim&) = delete;

private:
    pid_t pid_ = -1;
};

class VideoRelay : public ::testing::Test {
protected:
    VideoRelay() {
        for (const char* sub : {"xdg/Morvena", "runtime", "Snaps", "Web", "Monitor", "control"})
            fs::create_directories(folder / sub);
        writeFile(folder / "xdg/Morvena/Installation.ini",
                  "[Installation]\nInstallationId=VID-1\nCustomerId=C1\nCustomerKey=K1\n"
                  "WebUser=viewer\nWebPassword=pw\nHostId=H1\n");
    }

    // The engine, double authentication with the account viewer:pw, sessions ending after 2 s idle.
    void launch(const std::string& httpLines = "", const std::string& language = "1033") {
        // Paths end in '/', and httpLines lands in [HTTP] because it is written before [IPCheck].
        // SessionTimeOut=2 is what the watching test outlasts. The IP check is off and aimed at a
        // fresh free port.
        writeFile(folder / "xdg/Morvena/Engine.ini",
                  "[General]\nLanguage=" + language + "\nMonitorIniPath=" + (folder / "Monitor").string() +
                      "/\nCaptureSnapsPath=" + (folder / "Snaps").string() + "/\nCaptureWebPath=" +
                      (folder / "Web").string() + "/\n[HTTP]\nHTTPServerPort=" + std::to_string(enginePort) +
                      "\nAuthMode=1\nSessionTimeOut=2\n" + httpLines +
                      "[IPCheck]\nIPCheckActive=0\nIPServer=http://127.0.0.1:" + std::to_string(freePort()) +
                      "\n");
        // --video-base-port makes the engine ask for site n at basePort + n, which is why the
        // tests count connections at basePort + 1 and + 2.
        engine = std::make_unique<EngineProcess>(
            EngineProcess::Options{SENTROVEL_BINARY,
                                   folder / "xdg",
                                   folder / "runtime",
                                   {"--video-base-port", std::to_string(basePort)},
                                   {}});
        // A failed ASSERT here ends only launch(), not the test, under gtest's rule for fatal
        // failures in helpers.
        ASSERT_TRUE(waitFor([this] { return test::accepts(enginePort); })) << "the engine's web server";
    }
    void startComponent() {
        // The same basePort is used on every call, so a restarted component comes back on the
        // ports the engine already knows.
        component = std::make_unique<MonitorSim>(folder.path(), basePort);
        ASSERT_TRUE(waitFor([this] { return test::accepts(basePort + 1); }, 60s)) << "the component's video";
    }
    // The caller's header lines come first, and the final "\r\n" closes the header block.
    std::string streamRequest(int site, const std::string& headers = login) const {
        return "GET /video.mjpg?index=" + std::to_string(site) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
               headers + "\r\n";
    }
    std::unique_ptr<StreamClient> watch(int site, const std::string& headers = login) {
        return std::make_unique<StreamClient>(enginePort, streamRequest(site, headers));
    }
    // A picture of the component's own, numbered by it, has come after the last one looked for.
    static bool picturesFlow(StreamClient& viewer, std::chrono::milliseconds limit = 10s) {
        return viewer.readUntil(boundary, limit) && viewer.readUntil("frame ", limit);
    }

    TempFolder folder;
    unsigned short enginePort = freePort();
    // Site 1 gets the free port p, and site 2 gets p + 1, which must not accept connections. For
    // example, p = 40001 gives basePort 40000. After 50 tries it falls back without checking p +
    // 1.
    unsigned short basePort = [] {
        // Two free ports in a row for sites 1 and 2 above the base.
        for (int tries = 0; tries < 50; ++tries) {
            const unsigned short port = freePort();
            if (port > 2 && port < 65530 && !test::accepts(port + 1))
                return static_cast<unsigned short>(port - 1);
        }
        return static_cast<unsigned short>(freePort() - 1);
    }();
    std::unique_ptr<EngineProcess> engine;
    std::unique_ptr<MonitorSim> component;
};

// The engine is checked first with no login, then with a wrong password. Both get 401, and site
// 1's port sees no connection, so the component was never contacted.
TEST_F(VideoRelay, WithoutALoginTheVideoIsRefusedAndTheComponentNeverAsked) {
    startComponent();
    launch();
    const Reply refused = httpGet(enginePort, "/video.mjpg?index=1");
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.header("WWW-Authenticate"), "Basic realm=\"Morvena\"");
    const Reply wrong = httpGet(enginePort, "/video.mjpg?index=1", basicHeader("viewer:nope"));
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(connectionsAt(basePort + 1), 0u);
}

TEST_F(VideoRelay, TenViewersOfASiteMakeOneConnectionAtTheComponentAndAStuckOneCostsNothing) {
    startComponent();
    launch();
    // Built directly, not through watch(), and never read; its requests still reach the engine.
    StreamClient stuck(enginePort, streamRequest(1), 4096); // never reads a byte
    std::vector<std::unique_ptr<StreamClient>> viewers;
    for (int i = 0; i < 10; ++i)
        viewers.push_back(watch(1));
    for (auto& viewer : viewers)
        ASSERT_TRUE(picturesFlow(*viewer));
    // Eleven viewers of site 1, the stuck one included, share one upstream connection.
    EXPECT_EQ(connectionsAt(basePort + 1), 1u) << "one connection however many watch";
    // Pictures keep coming to the others, a picture every 50 ms, for several seconds.
    for (int round = 0; round < 40; ++round)
        for (auto& viewer : viewers)
            ASSERT_TRUE(picturesFlow(*viewer, 2s)) << "round " << round;
    EXPECT_EQ(connectionsAt(basePort + 1), 1u);
    EXPECT_EQ(connectionsAt(basePort + 2), 0u) << "a site nobody watches is not asked";

    // The ten reading viewers go away. The connection stays because the stuck viewer still holds
    // the stream.
    viewers.clear();
    EXPECT_TRUE(waitFor([&] { return connectionsAt(basePort + 1) == 1; }))
        << "the stuck viewer still watches";
}

TEST_F(VideoRelay, TheConnectionAtTheComponentClosesWithTheLastViewer) {
    startComponent();
    launch();
    {
        // The viewer is closed at the end of this block; the wait below must then see site 2's
        // count drop to 0.
        auto viewer = watch(2);
        ASSERT_TRUE(picturesFlow(*viewer));
        EXPECT_EQ(connectionsAt(basePort + 2), 1u);
    }
    EXPECT_TRUE(waitFor([&] { return connectionsAt(basePort + 2) == 0; }));
}

TEST_F(VideoRelay, WatchingLongerThanTheSessionTimeOutKeepsTheSession) {
    startComponent();
    launch();
    // Two requests without a cookie start two separate sessions. Only the first is sent along with
    // the stream.
    const Reply index = httpGet(enginePort, "/index.html", login);
    const std::string session = index.sessionCookie();
    ASSERT_FALSE(session.empty());
    const Reply idle = httpGet(enginePort, "/index.html", login);
    const std::string idleSession = idle.sessionCookie();
    ASSERT_FALSE(idleSession.empty());

    auto viewer = watch(1, login + test::cookieHeader(session));
    const auto watchedUntil = std::chrono::steady_clock::now() + 5s; // the time-out is 2 s
    while (std::chrono::steady_clock::now() < watchedUntil)
        ASSERT_TRUE(picturesFlow(*viewer));
    const Reply after = httpGet(enginePort, "/index.html", login + test::cookieHeader(session));
    EXPECT_EQ(after.status, 200);
    // No new Set-Cookie means the engine still knew the cookie after 5 s, more than twice the 2 s
    // time-out.
    EXPECT_EQ(after.sessionCookie(), "") << "the watcher's session lives on";
    const Reply idleAfter = httpGet(enginePort, "/index.html", login + test::cookieHeader(idleSession));
    // A new cookie shows that the idle session, started at the same time, was dropped.
    EXPECT_NE(idleAfter.sessionCookie(), "") << "an idle session of the same age has ended";
}

TEST_F(VideoRelay, AComponentThatPausesOrLeavesShowsNoVideoAndTheSameStreamResumes) {
    startComponent();
    launch();
    // The exact bytes of the no-video picture from the source tree are searched for within the
    // stream.
    const std::string noVideo = test::readFile(fs::path(SENTROVEL_SOURCE_DIR) / "HTML/novideo.jpg");
    ASSERT_FALSE(noVideo.empty());
    auto viewer = watch(1);
    ASSERT_TRUE(picturesFlow(*viewer));

    // The pause file stops site 1's pictures without closing the component's connection.
    writeFile(folder / "control/pause-1", "");
    EXPECT_TRUE(viewer->readUntil(noVideo, 20s)) << "the picture that says so, within the stall time";
    fs::remove(folder / "control/pause-1");
    EXPECT_TRUE(picturesFlow(*viewer, 20s)) << "the same stream, without a reload";

    // Killing the component closes its ports. The engine must notice and keep the viewer's stream
    // open, sending the no-video picture.
    component.reset();
    EXPECT_TRUE(viewer->readUntil(noVideo, 20s));
    startComponent();
    EXPECT_TRUE(picturesFlow(*viewer, 20s)) << "back when the component is";
}

TEST_F(VideoRelay, TheNoVideoPictureIsInThePagesLanguage) {
    // Language 1036 selects the French picture. No component is started, so the stream shows it
    // from the start.
    launch("", "1036");
    const std::string french = test::readFile(fs::path(SENTROVEL_SOURCE_DIR) / "HTML/novideo-fr-FR.jpg");
    ASSERT_FALSE(french.empty());
    auto viewer = watch(1); // no component: no video from the first
    EXPECT_TRUE(viewer->readUntil(french, 20s));
}

TEST_F(VideoRelay, ThePlainPageGivesTheRelayWhenVideoRelayIsOn) {
    // VideoRelay=1 is written into [HTTP], and the page must point its image at the relayed stream
    // for index 2.
    launch("VideoRelay=1\n");
    const Reply page = httpGet(enginePort, "/video.html?index=2", login);
    EXPECT_TRUE(page.has("src=\"video.mjpg?index=2\"")) << page.body;
}

} // namespace
} // namespace sentrovel
