#include "support/EngineProcess.h"
#include "support/HungShare.h"
#include "support/LogLines.h"
#include "support/SimProcess.h"

#include <gtest/gtest.h>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::EngineProcess;
using test::occurrences;
using test::readFile;
using test::waitFor;
using test::writeFile;

const std::string identity = "[Installation]\nInstallationId=I1\nCustomerId=C1\nCustomerKey=K1\n"
                             "WebUser=viewer\nWebPassword=pw\nHostId=H1\n";

// The real program closing in the hard cases: a request that outlives the web
// server's stop, and a central-server command that never gets its reply.
class ShutDown : public ::testing::Test {
protected:
    ShutDown() { fs::create_directories(sandbox.path() / "runtime"); }
    fs::path data() const { return sandbox.path() / "xdg/Morvena"; }
    std::string logText() const { return readFile(data() / "Logs/Log-Engine.txt"); }
    bool logged(const std::string& text) const {
        return waitFor([&] { return logText().find(text) != std::string::npos; });
    }
    std::unique_ptr<EngineProcess> launch(const fs::path& binary, std::vector<std::string> arguments) {
        return std::make_unique<EngineProcess>(EngineProcess::Options{
            binary, sandbox.path() / "xdg", sandbox.path() / "runtime", std::move(arguments), {}});
    }

    test::TempFolder sandbox;
};

TEST_F(ShutDown, ARequestThatOutlivesTheStopIsLeftWithinTenSecondsAndSaysSo) {
    // The program in a folder of its own, its index page's template on a network share whose
    // server hangs: whoever looks at the file waits.
    test::HungShare share(sandbox.path() / "share");
    if (!share.mounted())
        GTEST_SKIP() << "no hung share can be made here: " << share.whyNot();
    const fs::path app = sandbox.path() / "app";
    fs::create_directories(app);
    fs::copy_file(SENTROVEL_BINARY, app / "sentrovel");
    const unsigned short port = test::freePort();
    writeFile(app / "Engine.ini",
              "[HTTP]\nHTTPServerPort=" + std::to_string(port) +
                  "\nAuthMode=1\n[IPCheck]\nIPCheckActive=0\nIPServer=http://127.0.0.1:9\n");
    writeFile(app / "Installation.ini", identity);
    fs::copy(fs::path(SENTROVEL_BINARY).parent_path() / "HTML", app / "HTML", fs::copy_options::recursive);
    fs::remove(app / "HTML/index.html");
    fs::create_symlink(share.folder() / "index.html", app / "HTML/index.html");
    auto engine = launch(app / "sentrovel", {"--message-poll-ms", "100"});
    ASSERT_TRUE(logged("LOG: HTTP server started"));

    std::thread visitor([port] {
        test::WireClient client(port);
        client.send("GET /index.html HTTP/1.1\r\nAuthorization: Basic dmlld2VyOnB3\r\n\r\n");
        client.readUntilClosed();
    });
    ASSERT_TRUE(logged("THR: Session started at 127.0.0.1 ..."));
    const auto terminated = std::chrono::steady_clock::now();
    engine->signal(SIGTERM);
    // The stop gives up after its wait, says so, shut-down goes on, and after a short grace the
    // program ends without the request, with a code a service manager reads as a failure.
    EXPECT_EQ(engine->waitForExit(60s), 2);
    EXPECT_LE(std::chrono::steady_clock::now() - terminated, 10s);
    const std::string log = logText();
    EXPECT_NE(log.find("ERR: Web server stopped with 1 request(s) still running"), std::string::npos) << log;
    EXPECT_EQ(log.find("server port may be in use"), std::string::npos) << "no start failed";
    EXPECT_NE(log.find("LOG: Closing application"), std::string::npos);
    share.release(); // the visitor's connection went with the process
    visitor.join();

    // The single-instance lock went with the process: the program starts again.
    auto again = launch(app / "sentrovel", {"--message-poll-ms", "100"});
    EXPECT_TRUE(waitFor([this] { return occurrences(logText(), "LOG: Application started") == 2; }));
    again->signal(SIGTERM);
    EXPECT_EQ(again->waitForExit(), 0);
}

TEST_F(ShutDown, ACloseDuringACommandThatNeverEndsCutsItAndShutsDown) {
    test::SimProcess sim(sandbox.path() / "sim", {});
    writeFile(data() / "Installation.ini", identity);
    writeFile(data() / "Engine.ini", "[HTTP]\nHTTPServerActive=0\n[IPCheck]\nIPServer=" + sim.url() +
                                         "\nIPCheckPeriod=200\nIPCheckUpdatePeriod=200\n");
    auto engine = launch(SENTROVEL_BINARY, {"--message-poll-ms", "50", "--ip-period-floor-ms", "100"});
    ASSERT_TRUE(logged("LOG: Public IP 127.0.0.1 remains unchanged"));
    sim.setFault("getip", "hang");
    const std::size_t checks = occurrences(logText(), "LOG: Checking IP ...");
    ASSERT_TRUE(waitFor([&] { return occurrences(logText(), "LOG: Checking IP ...") > checks; }))
        << "a check now waits";
    // The message poller's timer runs inside the command's wait; the close is taken there.
    const auto closing = std::chrono::steady_clock::now();
    writeFile(data() / "Messages/Message-exit.txt", "Message=Exit\r\n");
    ASSERT_EQ(engine->waitForExit(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 5s) << "the time-out is 60 s: the command was cut";
    const std::string text = logText();
    EXPECT_NE(text.find("LOG: Closing application"), std::string::npos);
    EXPECT_EQ(text.find("Exception raised when checking IP"), std::string::npos);
}

} // namespace
} // namespace sentrovel
