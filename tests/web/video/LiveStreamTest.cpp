// A site's video through a real server: the relay's viewers on real connections, fed by a camera.
#include "FakeCamera.h"
#include "http/WebSession.h"
#include "support/StreamClient.h"
#include "support/WaitFor.h"
#include "web/server/ServerFixture.h"
#include "web/video/VideoRelay.h"

#include <gtest/gtest.h>

using namespace sentrovel;
using namespace sentrovel::test;
using namespace std::chrono_literals;

namespace {

// Asks to keep the connection alive, yet the first test expects the stream's reply to announce
// Connection: close.
constexpr const char* streamRequest = "GET /video HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n";

class LiveStreamTest : public ServerFixture {
protected:
    LiveStreamTest() {
        VideoRelayConfig config;
        // With basePort one below the camera's port, site 1, watched in the handler below, reaches
        // the fake camera.
        config.basePort = camera.port() - 1;
        config.stallAfter = 2s;
        config.noVideoPicture = [] { return std::string("no video"); };
        relay = std::make_unique<VideoRelay>(config, clock, ErrorReport{});
        // Every request the server routes here becomes a viewer of site 1 with a fresh session;
        // the reply carries the relay's live body instead of fixed content.
        handler.script = [this](HttpRequest&, HttpResponse& response) {
            response.ContentType = VideoRelay::contentType();
            response.LiveStream =
                relay->watch(1, std::make_shared<WebSession>("id", "127.0.0.1", clock.now()));
        };
        startServer();
    }
    ~LiveStreamTest() override { server.stop(); } // before the relay its viewers use

    // Sends pictures until `done`, serving the server's hand-offs meanwhile.
    void sendPicturesUntil(const std::string& picture, const std::function<bool()>& done) {
        // Each check sends one more picture, so the camera keeps producing for as long as
        // serveUntil runs the server's work.
        serveUntil([&] {
            camera.send(picture);
            return done();
        });
    }

    FakeCamera camera;
    std::unique_ptr<VideoRelay> relay;
};

} // namespace

TEST_F(LiveStreamTest, TheVideoGoesOutAsOneLongReplyWithoutLength) {
    StreamClient client(port(), streamRequest);
    // Waiting for the relay's camera connection first means the picture sent next is not lost
    // before the relay is connected.
    ASSERT_TRUE(waitFor([&] { return camera.openConnections() == 1; }));
    camera.send("picture-1");
    ASSERT_TRUE(client.readUntil("picture-1"));
    const std::string& got = client.received();
    // The head is everything before the first blank line. The picture must come after it under the
    // relay's own boundary, with Content-Length 9 for the nine bytes of picture-1.
    const std::string head = got.substr(0, got.find("\r\n\r\n"));
    EXPECT_TRUE(head.starts_with("HTTP/1.1 200 OK\r\n")) << head;
    EXPECT_NE(head.find("Content-Type: multipart/x-mixed-replace; boundary=sentrovelframe"),
              std::string::npos);
    EXPECT_NE(head.find("Connection: close"), std::string::npos);
    EXPECT_EQ(head.find("Content-Length"), std::string::npos) << "the reply ends with the connection";
    EXPECT_NE(
        got.find("--sentrovelframe\r\nContent-Type: image/jpeg\r\nContent-Length: 9\r\n\r\npicture-1\r\n"),
        std::string::npos);
    camera.send("picture-2");
    EXPECT_TRUE(client.readUntil("picture-2"));
    // The worker that sent it lets go once the stream parks.
    EXPECT_TRUE(waitFor([&] { return server.busyConnectionCount() == 0; }))
        << "a parked stream holds no worker";
}

TEST_F(LiveStreamTest, AViewerWhoStopsReadingCostsTheOthersNothing) {
    StreamClient stuck(port(), streamRequest, 4096); // never reads: its socket fills up at once
    std::vector<std::unique_ptr<StreamClient>> readers;
    for (int i = 0; i < 3; ++i)
        readers.push_back(std::make_unique<StreamClient>(port(), streamRequest));
    // Four viewers: the stuck one and the three readers.
    ASSERT_TRUE(waitFor([&] { return relay->viewerCount() == 4; }));
    // Pictures far larger than the stuck viewer's socket takes.
    const std::string large(256 * 1024, 'p');
    for (int round = 0; round < 20; ++round) {
        const std::string picture = large + std::to_string(round) + "-end";
        for (auto& reader : readers) {
            bool arrived = false;
            sendPicturesUntil(picture, [&] {
                // Only the last 8 filler characters plus the round's suffix are searched, e.g.
                // pppppppp3-end in round 3, so a match is this round's picture and not an earlier
                // one. arrived latches once true, so later checks skip the read.
                return arrived = arrived || reader->readUntil(picture.substr(large.size() - 8), 50ms);
            });
            // Each reader must get every one of the 20 rounds even though the stuck viewer's
            // socket stays full.
            ASSERT_TRUE(arrived) << "round " << round;
        }
    }
    EXPECT_TRUE(waitFor([&] { return server.busyConnectionCount() == 0; }))
        << "the stuck viewer holds no worker";
}

TEST_F(LiveStreamTest, LeavingViewersAreForgottenAndTheServerStopsAtOnce) {
    {
        StreamClient leaving(port(), streamRequest);
        ASSERT_TRUE(waitFor([&] { return relay->viewerCount() == 1; }));
    }
    // Found gone at the next picture it is sent.
    sendPicturesUntil("picture", [&] { return relay->viewerCount() == 0; });
    EXPECT_EQ(relay->viewerCount(), 0u);

    StreamClient parked(port(), streamRequest);
    ASSERT_TRUE(waitFor([&] { return relay->viewerCount() == 1; }));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_NO_THROW(server.stop()) << "a parked stream does not hold the stop up";
    // Stopping must finish within this bound although a stream is still parked.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
    EXPECT_TRUE(parked.closedByServer());
    EXPECT_EQ(relay->viewerCount(), 0u);
}

TEST_F(LiveStreamTest, AHeadRequestGetsTheHeadAndLeavesNoViewer) {
    // exchange returns the whole reply; ending right after the blank line means no body was sent.
    const std::string reply = exchange("HEAD /video HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;
    EXPECT_TRUE(reply.ends_with("\r\n\r\n"));
    EXPECT_EQ(relay->viewerCount(), 0u);
}
