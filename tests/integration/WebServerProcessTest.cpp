/*
 * Starts the real program as a child process in a sandbox folder and checks its web server from
 * outside. It checks that the server answers on the chosen port and that SIGTERM ends the process
 * within two seconds while 20 keep-alive connections sit idle. It also checks that readiness and
 * stopping reach a service manager's notify socket, and that a taken port is logged. The fixture
 * writes Engine.ini before each test with a port from freePort and IP checks off, and launch
 * points the child at the sandbox's xdg and runtime folders. Tests learn what happened by reading
 * the child's log file, polling with waitFor because the child writes it on its own schedule.
 */
#include "base/ListeningSocket.h"
#include "base/ProfileFile.h"
#include "support/EngineProcess.h"
#include "support/FreePort.h"
#include "web/server/WireClient.h"

#include <gtest/gtest.h>
#include <sys/un.h>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::EngineProcess;
using test::readFile;
using test::waitFor;
using test::WireClient;

// The socket a service manager listens on for a Type=notify service's state.
class NotifySocket {
public:
    // Binds a datagram socket at path so a child given NOTIFY_SOCKET can send state strings to it;
    // a failed bind throws, so a test never goes on to wait on a socket that was never bound.
    explicit NotifySocket(fs::path path) : path_(std::move(path)) {
        descriptor_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // address{} zeroes sun_path and copy takes at most one byte less than its size, so the
        // stored path always stays NUL-terminated; a longer path is cut short.
        path_.string().copy(address.sun_path, sizeof address.sun_path - 1);
        if (::bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot bind " + path_.string());
    }
    ~NotifySocket() { ::close(descriptor_); }
    // Copying is deleted so exactly one object closes the descriptor.
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    const fs::path& path() const { return path_; }
    // The next message; empty when none came in time.
    std::string receive(std::chrono::milliseconds limit = 10s) const {
        pollfd ready{descriptor_, POLLIN, 0};
        // poll returns 1 only when a datagram is readable within limit; a time-out (0) or an error
        // (-1) yields an empty string, which the notify test uses to show nothing followed
        // STOPPING=1.
        if (::poll(&ready, 1, static_cast<int>(limit.count())) != 1)
            return {};
        char buffer[512];
        // recv on a datagram socket returns one message; anything past 512 bytes is dropped.
        const ssize_t size = ::recv(descriptor_, buffer, sizeof buffer, 0);
        // A zero or negative result also gives an empty string, the same as no message.
        return size > 0 ? std::string(buffer, static_cast<std::size_t>(size)) : std::string();
    }

private:
    fs::path path_;
    int descriptor_ = -1;
};

// The real program with its web server on a free port, IP checkout off.
class WebServerProcess : public ::testing::Test {
protected:
    WebServerProcess() {
        // Creates the runtime folder handed to the child, then writes Engine.ini with this test's
        // port, IP checks off and IPServer on a loopback port.
        fs::create_directories(sandbox.path() / "runtime");
        test::writeFile(data() / "Engine.ini",
                        "[HTTP]\nHTTPServerPort=" + std::to_string(port) +
                            "\n[IPCheck]\nIPCheckActive=0\nIPServer=http://127.0.0.1:9\n");
    }
    fs::path data() const { return sandbox.path() / "xdg/Morvena"; }
    std::string logText() const { return readFile(data() / "Logs/Log-Engine.txt"); }
    // Polls the log file through waitFor until text appears; false if the wait runs out first.
    bool logged(const std::string& text) const {
        return waitFor([&] { return logText().find(text) != std::string::npos; });
    }
    // Each call starts another child, owned by the returned pointer; every launch passes
    // --message-poll-ms 100, and environment adds variables such as NOTIFY_SOCKET.
    std::unique_ptr<EngineProcess> launch(std::vector<std::string> environment = {}) {
        return std::make_unique<EngineProcess>(EngineProcess::Options{SENTROVEL_BINARY,
                                                                      sandbox.path() / "xdg",
                                                                      sandbox.path() / "runtime",
                                                                      {"--message-poll-ms", "100"},
                                                                      std::move(environment)});
    }

    // port is initialised before sandbox by declaration order, and the constructor body runs after
    // both, so Engine.ini gets the port picked here.
    unsigned short port = test::freePort();
    test::TempFolder sandbox;
};

TEST_F(WebServerProcess, ServesOnItsPortAndStopsPromptlyWithKeptConnections) {
    auto engine = launch();
    // The expected line ends in CRLF, so the match also proves the whole port number was logged,
    // not a prefix of it.
    ASSERT_TRUE(logged("LOG: HTTP server started: listening on port " + std::to_string(port) + "\r\n"));
    EXPECT_NE(logText().find("LOG: Connection mode: keep alive\r\n"), std::string::npos);

    WireClient first(port);
    first.send("GET /index.html HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    const std::string reply = first.readReply();
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 ")) << reply;
    EXPECT_NE(reply.find("\r\nServer: Morvena\r\n"), std::string::npos) << reply;

    // Each client reads its reply before the next one connects, so all 20 are idle kept
    // connections, not pending requests, when the signal arrives.
    std::vector<std::unique_ptr<WireClient>> idle;
    for (int i = 0; i < 20; ++i) {
        idle.push_back(std::make_unique<WireClient>(port));
        idle.back()->send("GET /index.html HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
        idle.back()->readReply();
    }
    // Timing starts just before SIGTERM, so the 2 s bound covers shutdown with all 20 connections
    // still open.
    const auto begin = std::chrono::steady_clock::now();
    engine->signal(SIGTERM);
    EXPECT_EQ(engine->waitForExit(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
    EXPECT_NE(logText().find("LOG: Web server stopped\r\n"), std::string::npos);
    EXPECT_EQ(logText().find("ERR: Error when activating server"), std::string::npos);
    // Once the process has exited, each idle client must see its connection closed within 100 ms.
    for (auto& client : idle)
        EXPECT_TRUE(client->closedByServer(100ms));
}

// As a Type=notify service: `systemctl start` returns on READY=1, so the site must answer by then;
// `systemctl stop` hears STOPPING=1 and then waits for the process, which ends after the closing banner.
TEST_F(WebServerProcess, TellsTheServiceManagerWhenItServesAndWhenItStops) {
#ifndef SENTROVEL_WITH_SYSTEMD
    // Without the library nothing is sent to the socket, so the test skips rather than wait 10 s
    // for READY=1.
    GTEST_SKIP() << "built without libsystemd";
#endif
    // Created before launch so the socket exists by the time the child reads NOTIFY_SOCKET.
    const NotifySocket systemd(sandbox.path() / "notify");
    auto engine = launch({"NOTIFY_SOCKET=" + systemd.path().string()});
    ASSERT_EQ(systemd.receive(), "READY=1");
    // The log is read right after READY=1 with no waiting, so the server-started line must already
    // be written when readiness is sent.
    EXPECT_NE(logText().find("LOG: HTTP server started"), std::string::npos);
    WireClient client(port);
    // Sent without a session cookie; a 200 status is expected.
    client.send("GET /logout.html HTTP/1.1\r\n\r\n");
    const std::string reply = client.readReply();
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200")) << reply;

    engine->signal(SIGTERM);
    EXPECT_EQ(systemd.receive(), "STOPPING=1");
    EXPECT_EQ(engine->waitForExit(), 0);
    EXPECT_NE(logText().find("LOG: Closing application"), std::string::npos);
    // A further 200 ms with nothing received shows STOPPING=1 was the last message.
    EXPECT_EQ(systemd.receive(200ms), "") << "nothing after stopping";
}

TEST_F(WebServerProcess, PortInUseIsLoggedAndTheServerStaysOffNextTime) {
    // Holds the port with a listening socket for the whole test, so the child cannot bind it.
    const FileDescriptor holder = listenOnAllAddresses(port, 1);
    auto engine = launch();
    ASSERT_TRUE(logged("ERR: Error when activating server: server port may be in use\r\n"));
    EXPECT_TRUE(logged("LOG: Web server stopped\r\n"));
    engine->signal(SIGTERM);
    EXPECT_EQ(engine->waitForExit(), 0);
    // Read after exit: the failed start must leave HTTPServerActive=0 in Engine.ini, so the next
    // start keeps the server off.
    EXPECT_EQ(ProfileFile(data() / "Engine.ini").readString("HTTP", "HTTPServerActive"), "0");
}

} // namespace
} // namespace sentrovel
