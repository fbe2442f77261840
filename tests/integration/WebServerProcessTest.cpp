#include "core/ProfileFile.h"
#include "support/EngineProcess.h"
#include "support/FreePort.h"
#include "web/server/WireClient.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <gtest/gtest.h>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::EngineProcess;
using test::readFile;
using test::waitFor;
using test::WireClient;

// The real program with its web server on a free port, IP checkout off.
class WebServerProcess : public ::testing::Test {
protected:
    WebServerProcess() {
        fs::create_directories(sandbox.path() / "runtime");
        test::writeFile(data() / "Engine.ini",
                        "[HTTP]\nHTTPServerPort=" + std::to_string(port) +
                            "\n[IPCheck]\nIPCheckActive=0\nIPServer=http://127.0.0.1:9\n");
    }
    fs::path data() const { return sandbox.path() / "xdg/Morvena"; }
    std::string logText() const { return readFile(data() / "Logs/Log-Engine.txt"); }
    bool logged(const std::string& text) const {
        return waitFor([&] { return logText().find(text) != std::string::npos; });
    }
    std::unique_ptr<EngineProcess> launch() {
        return std::make_unique<EngineProcess>(EngineProcess::Options{SENTROVEL_BINARY,
                                                                      sandbox.path() / "xdg",
                                                                      sandbox.path() / "runtime",
                                                                      {"--message-poll-ms", "100"},
                                                                      {}});
    }

    unsigned short port = test::freePort();
    test::TempFolder sandbox;
};

TEST_F(WebServerProcess, ServesOnItsPortAndStopsPromptlyWithKeptConnections) {
    auto engine = launch();
    ASSERT_TRUE(logged("LOG: HTTP server started: listening on port " + std::to_string(port) + "\r\n"));
    EXPECT_NE(logText().find("LOG: Connection mode: keep alive\r\n"), std::string::npos);

    WireClient first(port);
    first.send("GET /index.html HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    const std::string reply = first.readReply();
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 ")) << reply;
    EXPECT_NE(reply.find("\r\nServer: Morvena\r\n"), std::string::npos) << reply;

    std::vector<std::unique_ptr<WireClient>> idle;
    for (int i = 0; i < 20; ++i) {
        idle.push_back(std::make_unique<WireClient>(port));
        idle.back()->send("GET /index.html HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
        idle.back()->readReply();
    }
    const auto begin = std::chrono::steady_clock::now();
    engine->signal(SIGTERM);
    EXPECT_EQ(engine->waitForExit(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
    EXPECT_NE(logText().find("LOG: Web server stopped\r\n"), std::string::npos);
    EXPECT_EQ(logText().find("ERR: Error when activating server"), std::string::npos);
    for (auto& client : idle)
        EXPECT_TRUE(client->closedByServer(100ms));
}

TEST_F(WebServerProcess, PortInUseIsLoggedAndTheServerStaysOffNextTime) {
    asio::io_context io;
    asio::ip::tcp::acceptor holder(io, asio::ip::tcp::endpoint(asio::ip::tcp::v4(), port));
    auto engine = launch();
    ASSERT_TRUE(logged("ERR: Error when activating server: server port may be in use\r\n"));
    EXPECT_TRUE(logged("LOG: Web server stopped\r\n"));
    engine->signal(SIGTERM);
    EXPECT_EQ(engine->waitForExit(), 0);
    EXPECT_EQ(ProfileFile(data() / "Engine.ini").readString("HTTP", "HTTPServerActive"), "0");
}

} // namespace
} // namespace sentrovel
