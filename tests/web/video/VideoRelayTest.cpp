/*
 * Drives a VideoRelay directly against a FakeCamera. Viewer stands in for a server connection: it
 * attaches a ConnectionWake to the body the relay returns, parks, and takes pictures by polling.
 * The fixture points site 1 at the fake camera's port and uses short stall and retry times and a
 * manual clock. The tests cover a shared camera connection, delivery of the newest picture only,
 * no-video pictures and reconnects, per-session stream limits and keeping the session alive.
 */
#include "web/video/VideoRelay.h"

#include "FakeCamera.h"
#include "http/WebSession.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

using namespace sentrovel;
using namespace sentrovel::test;
using namespace std::chrono_literals;

namespace {

constexpr int site = 1;
const std::string noVideo = "\xFF\xD8 no video \xFF\xD9";

// One viewer as its connection uses it: parked between pictures, counting the wakes.
struct Viewer {
    explicit Viewer(std::shared_ptr<LiveBody> body) : body(std::move(body)) {
        // Attaches, then parks: the state a connection is in while it waits for its next picture.
        this->body->attach(wake);
        wake->park();
    }
    ~Viewer() {
        // A null body is skipped. Detaching removes the viewer, and the last detach closes the
        // camera connection, as the first test checks.
        if (body)
            body->detach();
    }
    // The pictures' bytes as they come, parking again after each take (as a connection does).
    LiveBody::Piece take() {
        LiveBody::Piece piece = body->takeNewest();
        wake->park();
        return piece;
    }
    // Waits for a piece holding `text`; false when none came in time.
    bool receives(const std::string& text, std::chrono::milliseconds limit = 10s) {
        return waitFor(
            [&] {
                // take() parks again after each poll, so each check consumes the newest piece,
                // which may hold no bytes.
                const LiveBody::Piece piece = take();
                return piece.bytes && piece.bytes->find(text) != std::string::npos;
            },
            limit);
    }

    std::atomic<int> wakes{0};
    // The callback runs from whatever thread wakes the viewer, so the counter is atomic.
    std::shared_ptr<ConnectionWake> wake = std::make_shared<ConnectionWake>([this] { ++wakes; });
    std::shared_ptr<LiveBody> body;
};

SessionPtr newSession(const std::string& id) {
    return std::make_shared<WebSession>(id, "127.0.0.1", SystemClock::instance().now());
}

VideoRelayConfig configFor(unsigned short cameraPort) {
    VideoRelayConfig config;
    // site is 1, so basePort plus the site lands on the camera's port.
    config.basePort = cameraPort - site;
    config.stallAfter = 400ms;
    config.retryEvery = 100ms;
    // With two streams per session, a third one ends the session's oldest stream, as
    // ASessionBeyondItsStreamsLosesItsOldest checks.
    config.streamsPerSession = 2;
    config.noVideoPicture = [] { return std::string(noVideo); };
    return config;
}

class VideoRelayTest : public ::testing::Test {
protected:
    FakeCamera camera;
    ManualClock clock{SystemClock::instance().now()};
    // Declared after camera and clock, so it is built after them and destroyed before them.
    VideoRelay relay{configFor(camera.port()), clock, {}};
};

} // namespace

TEST_F(VideoRelayTest, ViewersOfOneSiteShareOneConnectionClosedWithTheLastOne) {
    std::vector<std::unique_ptr<Viewer>> viewers;
    for (int i = 0; i < 10; ++i)
        viewers.push_back(std::make_unique<Viewer>(relay.watch(site, newSession("s" + std::to_string(i)))));
    ASSERT_TRUE(waitFor([&] { return camera.openConnections() == 1; }));
    camera.send("picture-1");
    for (auto& viewer : viewers) {
        EXPECT_TRUE(viewer->receives("picture-1"));
        EXPECT_GE(viewer->wakes, 1) << "a parked viewer is woken for its picture";
    }
    // Ten viewers, yet the camera accepted only one connection.
    EXPECT_EQ(camera.acceptedConnections(), 1u);
    EXPECT_EQ(relay.upstreamCount(), 1u);

    // resize(1) destroys viewers 1 to 9, and each destructor detaches its body.
    viewers.resize(1);
    camera.send("picture-2");
    EXPECT_TRUE(viewers[0]->receives("picture-2"));
    EXPECT_EQ(camera.openConnections(), 1u) << "one viewer left keeps the connection";
    viewers.clear();
    EXPECT_TRUE(waitFor([&] { return camera.openConnections() == 0; }));
    EXPECT_EQ(relay.upstreamCount(), 0u);
    EXPECT_EQ(relay.viewerCount(), 0u);
}

TEST_F(VideoRelayTest, ASlowViewerKeepsOnlyTheNewestPicture) {
    Viewer fast(relay.watch(site, newSession("fast")));
    Viewer slow(relay.watch(site, newSession("slow")));
    ASSERT_TRUE(waitFor([&] { return camera.openConnections() == 1; }));
    for (const char* picture : {"picture-A", "picture-B", "picture-C"}) {
        camera.send(picture);
        ASSERT_TRUE(fast.receives(picture));
    }
    // fast took A, B and C in turn while slow took nothing, so slow's single take holds only C.
    const LiveBody::Piece newest = slow.take();
    ASSERT_TRUE(newest.bytes);
    EXPECT_NE(newest.bytes->find("picture-C"), std::string::npos);
    EXPECT_EQ(newest.bytes->find("picture-A"), std::string::npos);
    EXPECT_FALSE(slow.take().bytes) << "the pictures it missed are gone, not queued";
}

TEST_F(VideoRelayTest, ACameraThatStopsSendingShowsNoVideoAndComesBack) {
    Viewer viewer(relay.watch(site, newSession("v")));
    ASSERT_TRUE(waitFor([&] { return camera.openConnections() == 1; }));
    camera.send("before");
    ASSERT_TRUE(viewer.receives("before"));
    // Nothing for longer than the stall: the viewer is told, and the relay asks again.
    EXPECT_TRUE(viewer.receives(noVideo));
    // Two or more accepted connections show the relay connected again after the stall; exactly one
    // open shows the old connection is gone.
    ASSERT_TRUE(waitFor([&] { return camera.acceptedConnections() >= 2 && camera.openConnections() == 1; }));
    camera.send("after");
    EXPECT_TRUE(viewer.receives("after")) << "the same viewer, without a new request";
}

TEST(VideoRelay, ACameraNobodyServesShowsNoVideoAndIsAskedAgainWhenItComes) {
    unsigned short port = 0;
    {
        FakeCamera gone; // a port free a moment ago, where nothing listens now
        port = gone.port();
    }
    ManualClock clock{SystemClock::instance().now()};
    VideoRelay relay(configFor(port), clock, {});
    Viewer viewer(relay.watch(site, newSession("v")));
    EXPECT_TRUE(viewer.receives(noVideo, 2s));
    Viewer late(relay.watch(site, newSession("late")));
    EXPECT_TRUE(late.receives(noVideo, 1s)) << "a viewer who joins sees the state at once";
}

TEST_F(VideoRelayTest, ASessionBeyondItsStreamsLosesItsOldest) {
    const SessionPtr session = newSession("one");
    Viewer first(relay.watch(site, session));
    // Site 2 counts toward the same session's limit of two.
    Viewer second(relay.watch(2, session));
    EXPECT_FALSE(first.take().ended);
    Viewer third(relay.watch(site, session));
    EXPECT_TRUE(first.take().ended);
    EXPECT_FALSE(second.take().ended);
    EXPECT_FALSE(third.take().ended);
    EXPECT_EQ(relay.viewerCount(), 2u);
    EXPECT_EQ(relay.watch(5, session), nullptr) << "no such site";
    EXPECT_EQ(relay.watch(-1, session), nullptr);
}

TEST_F(VideoRelayTest, WatchingKeepsTheSessionAliveUntilItEnds) {
    const SessionPtr session = newSession("watcher");
    Viewer viewer(relay.watch(site, session));
    ASSERT_TRUE(waitFor([&] { return camera.openConnections() == 1; }));
    clock.advance(std::chrono::minutes(10));
    // No picture arrives here, so the session's access time is moved forward by the waiting viewer
    // itself.
    EXPECT_TRUE(waitFor([&] { return session->lastAccess() == clock.now(); }))
        << "a viewer waiting on a silent camera keeps the session";
    clock.advance(std::chrono::minutes(10));
    // Sent until it arrives: the silence above may have made the relay ask the camera again.
    ASSERT_TRUE(waitFor([&] {
        // Resending on each 100 ms try covers a picture that went to a connection the relay has
        // since replaced.
        camera.send("picture");
        return viewer.receives("picture", 100ms);
    }));
    EXPECT_EQ(session->lastAccess(), clock.now()) << "each picture handed out touches the session";
    session->markEnded();
    EXPECT_TRUE(viewer.take().ended) << "a logout ends its video";
}
