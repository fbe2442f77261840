#include "ApplicationWithSim.h"
#include "support/FreePort.h"
#include "web/server/WireClient.h"

#include <QElapsedTimer>
#include <algorithm>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;
using test::ApplicationWithSim;
using test::hasLine;
using test::spinUntil;

// Holds every request until let go, then hands it to the engine's request router:
// a handler still running when the web server's stop has given up on it.
class HeldRequests final : public RequestHandler {
public:
    explicit HeldRequests(RequestHandler& router) : router_(router) {}
    void handleGet(HttpRequest& request, HttpResponse& response) override {
        {
            std::unique_lock lock(mutex_);
            ++held_;
            letGo_.wait(lock, [this] { return released_; });
        }
        router_.handleGet(request, response);
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        letGo_.notify_all();
    }
    int held() {
        std::lock_guard lock(mutex_);
        return held_;
    }

private:
    RequestHandler& router_;
    std::mutex mutex_;
    std::condition_variable letGo_;
    bool released_ = false;
    int held_ = 0;
};

TEST(EngineApplication, ExitAfterAStopThatTimedOutWaitsForTheRequestStillInTheRouter) {
    std::unique_ptr<HeldRequests> held; // outlives the engine: its request returns through it
    const unsigned short port = test::freePort();
    ApplicationWithSim env("IPCheckActive=0\n", "[HTTP]\nHTTPServerPort=" + std::to_string(port) + "\n");
    EngineApplication& app = env.start();
    ASSERT_TRUE(app.mainWindow().webServerRunning());
    held = std::make_unique<HeldRequests>(app.router());
    app.webServer().setRequestHandler(*held);

    std::thread visitor([port] {
        test::WireClient client(port);
        client.send("GET /index.html HTTP/1.1\r\n\r\n");
        client.readUntilClosed();
    });
    ASSERT_TRUE(spinUntil([&] { return held->held() == 1; }));

    QElapsedTimer elapsed;
    elapsed.start();
    app.engine().requestClose(); // its stop waits 5 s for the request, in vain
    EXPECT_TRUE(app.engine().hasShutDown());
    EXPECT_TRUE(hasLine(app.engine(), "ERR: Web server stopped with 1 request(s) still running after the "
                                      "stop's wait: they are left to end on their own"))
        << "the stop timed out, and says so";
    EXPECT_FALSE(hasLine(app.engine(), "ERR: Error when activating server: server port may be in use"));
    EXPECT_FALSE(app.webServer().finishWorkers(std::chrono::milliseconds(100))) << "the request still runs";

    // Let it go once the exit is under way: the router it goes on into must still be there.
    std::thread release([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        held->release();
    });
    env.destroy();
    release.join();
    visitor.join();
    EXPECT_LT(elapsed.elapsed(), 20000);
}

// A request that never returns: the program ends without it, and says so with its exit code.
TEST(EngineApplication, AnExitThatLeavesAStuckRequestBehindEndsWithAFailureCode) {
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    const auto leaveARequestStuck = [] {
        std::unique_ptr<HeldRequests> held; // never let go
        const unsigned short port = test::freePort();
        ApplicationWithSim env("IPCheckActive=0\n", "[HTTP]\nHTTPServerPort=" + std::to_string(port) + "\n");
        env.options.workerGrace = std::chrono::milliseconds(100);
        EngineApplication& app = env.start();
        held = std::make_unique<HeldRequests>(app.router());
        app.webServer().setRequestHandler(*held);
        std::thread([port] {
            test::WireClient client(port);
            client.send("GET /index.html HTTP/1.1\r\n\r\n");
            client.readUntilClosed();
        }).detach();
        if (!spinUntil([&] { return held->held() == 1; }))
            std::_Exit(100); // not the case under test
        app.engine().requestClose();
        env.destroy();
        std::_Exit(101); // the exit did not end the process
    };
    EXPECT_EXIT(leaveARequestStuck(), ::testing::ExitedWithCode(exitCodeWithRequestsLeftRunning),
                "web requests are still running");
}

TEST(EngineApplication, AnEngineIniThatCannotBeCreatedIsAWarningAndStartUpGoesOn) {
    ApplicationWithSim env;
    // The data folder under a plain file: neither it nor Engine.ini can be created.
    test::writeFile(env.data() / "not-a-folder", "");
    env.options.dataFolder = env.data() / "not-a-folder/Morvena/";
    env.create();
    ASSERT_EQ(env.shell().warnings.size(), 1u);
    EXPECT_TRUE(
        env.shell().warnings[0].starts_with("Cannot create folder \"" + env.options.dataFolder.string()))
        << env.shell().warnings[0];
    EXPECT_FALSE(env.engine().startUp()) << "it goes on until the log, which cannot be opened there either";
    EXPECT_EQ(env.shell().warnings.size(), 2u);
}

TEST(EngineApplication, AMessageFileThatCannotBeReadIsLoggedOnceAndAnExitStillCloses) {
    ApplicationWithSim env;
    env.options.engine.messagePollInterval = std::chrono::milliseconds(20);
    EngineApplication& app = env.start();
    const auto stuckLines = [&] {
        return std::count_if(app.mainWindow().memoLines().begin(), app.mainWindow().memoLines().end(),
                             [](const std::string& line) {
                                 return line.find("ERR: ") != std::string::npos &&
                                        line.find("Message-a-stuck.txt") != std::string::npos;
                             });
    };
    // A message file too large to be one: the poller cannot read it on any tick.
    const fs::path stuck = env.data() / "Messages/Message-a-stuck.txt";
    test::writeFile(stuck, "");
    fs::resize_file(stuck, 17 << 20);
    ASSERT_TRUE(spinUntil([&] { return stuckLines() == 1; }));
    test::writeFile(env.data() / "Messages/Message-b-exit.txt", "Message=Exit\r\n");
    EXPECT_TRUE(spinUntil([&] { return app.engine().hasShutDown(); })) << "the stuck file holds up no other";
    EXPECT_EQ(stuckLines(), 1) << "told once, not on every tick";
}

} // namespace
} // namespace sentrovel
