#include "ApplicationWithSim.h"
#include "support/BlockingFile.h"
#include "support/FreePort.h"
#include "web/server/WireClient.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <thread>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;
using test::ApplicationWithSim;
using test::hasLine;
using test::spinUntil;

TEST(EngineApplication, ExitAfterAStopThatTimedOutWaitsForTheRequestStillInTheRouter) {
    const unsigned short port = test::freePort();
    ApplicationWithSim env("IPCheckActive=0\n",
                           "[HTTP]\nHTTPServerPort=" + std::to_string(port) + "\nAuthMode=1\n");
    const test::BlockingFile blocker(env.appFolder() / "HTML/blocker.jpg");
    EngineApplication& app = env.start();
    ASSERT_TRUE(app.mainWindow().webServerRunning());

    // A logged-in request for the file stays in its handler, inside the request router.
    std::thread visitor([port] {
        test::WireClient client(port);
        client.send("GET /blocker.jpg HTTP/1.1\r\nAuthorization: Basic dmlld2VyOnB3\r\n\r\n");
        client.readUntilClosed();
    });
    ASSERT_TRUE(spinUntil([&] { return hasLine(app.engine(), "THR: Session started at 127.0.0.1 ..."); }));

    QElapsedTimer elapsed;
    elapsed.start();
    app.engine().requestClose(); // its stop waits 5 s for the request, in vain
    EXPECT_TRUE(app.engine().hasShutDown());
    EXPECT_TRUE(hasLine(app.engine(), "ERR: Error when activating server: server port may be in use"))
        << "the stop timed out";
    EXPECT_FALSE(app.webServer().finishWorkers(std::chrono::milliseconds(100))) << "the request still runs";

    // Let it go once the exit is under way: the router it is in must outlive it.
    std::thread release([&blocker] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        blocker.release();
    });
    env.destroy();
    release.join();
    visitor.join();
    EXPECT_LT(elapsed.elapsed(), 20000);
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

TEST(EngineApplication, AFailureInATimersCallbackIsLoggedAndTheLoopGoesOn) {
    ApplicationWithSim env;
    env.options.messagePollInterval = std::chrono::milliseconds(20);
    EngineApplication& app = env.start();
    // A message "file" that cannot be deleted: the poller's tick fails on it every time.
    test::writeFile(env.data() / "Messages/Message-stuck.txt/inside", "");
    ASSERT_TRUE(spinUntil([&] {
        for (const auto& line : app.mainWindow().memoLines())
            if (line.find("ERR: ") != std::string::npos &&
                line.find("Message-stuck.txt") != std::string::npos)
                return true;
        return false;
    }));
    EXPECT_FALSE(app.engine().hasShutDown());
    fs::remove_all(env.data() / "Messages/Message-stuck.txt");
    test::writeFile(env.data() / "Messages/Message-exit.txt", "Message=Exit\r\n");
    EXPECT_TRUE(spinUntil([&] { return app.engine().hasShutDown(); })) << "the poller still runs";
}

} // namespace
} // namespace sentrovel
