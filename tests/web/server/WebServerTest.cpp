/*
 * Runs the WebServer inside a real Engine with a HeadlessShell, configured through an Engine.ini
 * in a temporary data folder. The tests check what starting and stopping does to the engine's
 * state, memo lines, saved settings and listening ports. Requests come from WireClient connections
 * on other threads while this thread runs the Qt event loop. That matters because the server hands
 * work such as log lines to the main thread. The handler's script lets a test hook into each GET.
 */
#include "web/server/WebServer.h"

#include "WireClient.h"
#include "base/ListeningSocket.h"
#include "core/Engine.h"
#include "core/HeadlessShell.h"
#include "http/HttpResponse.h"
#include "support/FreePort.h"
#include "support/QtApp.h"
#include "support/TempFolder.h"

#include <future>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::freePort;

// Each GET runs the script if one is set and otherwise leaves the response untouched.
struct ScriptedHandler final : RequestHandler {
    std::function<void(HttpResponse&)> script;
    void handleGet(HttpRequest&, HttpResponse& response) override {
        if (script)
            script(response);
    }
};

// The engine with the real web server plugged in, as the program assembles it.
class WebServerInEngine : public ::testing::Test {
protected:
    // The Qt application must exist before any engine. Tests that need other keys rewrite this
    // file before calling start.
    WebServerInEngine() {
        test::qtApp();
        test::writeFile(data() / "Engine.ini", "[HTTP]\nHTTPServerPort=" + std::to_string(port) + "\n");
    }
    ~WebServerInEngine() override {
        // Stops the server so it is not left listening after the test.
        if (web)
            web->setWebServerState(false);
    }
    fs::path data() const { return folder.path() / "data/"; }

    // Each call makes a new Engine and WebServer, so a test that starts more than once resets both
    // first, the WebServer before the Engine it was made from.
    Engine& start() {
        EngineOptions options;
        options.folders = chooseAppFolders(folder.path() / "app/", data());
        engine = std::make_unique<Engine>(options, shell);
        web = std::make_unique<WebServer>(*engine);
        web->setRequestHandler(handler);
        EngineServices services;
        services.webServer = web.get();
        engine->setServices(services);
        EXPECT_TRUE(engine->startUp());
        return *engine;
    }
    // Lines of the memo without their time stamps.
    std::vector<std::string> memo() const {
        std::vector<std::string> lines;
        // Memo lines read "time > text"; only the part after the first " > " is kept.
        for (const auto& line : engine->state().memoLines())
            lines.push_back(line.substr(line.find(" > ") + 3));
        return lines;
    }
    bool memoHas(const std::string& line) const {
        const auto lines = memo();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Runs a client on its own thread while this thread runs the Qt event loop, as the program does.
    template <typename Client> auto withEventLoop(Client client) {
        // Polls the client's future, handling events in 5 ms slices so the server's main-thread
        // hand-offs run meanwhile.
        auto result = std::async(std::launch::async, std::move(client));
        while (result.wait_for(0s) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return result.get();
    }

    unsigned short port = freePort();
    test::TempFolder folder;
    HeadlessShell shell;
    ScriptedHandler handler;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<WebServer> web;
};

TEST_F(WebServerInEngine, StartAndStopAreShownAndLogged) {
    start();
    EXPECT_TRUE(engine->state().webServerRunning());
    EXPECT_TRUE(web->sessionSync().showsActivity());
    // Panel 4 shows the engine's text for a started server.
    EXPECT_EQ(engine->state().panel(4), engine->text("svb_WebServerStarted"));
    const auto lines = memo();
    const auto started = std::find(lines.begin(), lines.end(),
                                   "LOG: HTTP server started: listening on port " + std::to_string(port));
    ASSERT_NE(started, lines.end());
    // The started line must be followed by the connection mode and an empty log line.
    ASSERT_LT(started + 2, lines.end());
    EXPECT_EQ(started[1], "LOG: Connection mode: keep alive");
    EXPECT_EQ(started[2], "LOG: ");

    // Stopping must log "Web server stopped" and then an empty line as the last two memo lines.
    EXPECT_FALSE(web->setWebServerState(false));
    EXPECT_FALSE(engine->state().webServerRunning());
    EXPECT_FALSE(web->sessionSync().showsActivity()) << "the grid's activity timer runs only with the server";
    EXPECT_EQ(engine->state().panel(4), engine->text("svb_WebServerStopped"));
    const auto after = memo();
    EXPECT_EQ(after[after.size() - 2], "LOG: Web server stopped");
    EXPECT_EQ(after.back(), "LOG: ");
}

TEST_F(WebServerInEngine, PortInUseIsLoggedAndSavedAsStopped) {
    // A socket already listening on the port keeps the server from binding it.
    const FileDescriptor holder = listenOnAllAddresses(port, 1);
    start();
    EXPECT_FALSE(engine->state().webServerRunning());
    EXPECT_FALSE(web->sessionSync().showsActivity());
    EXPECT_TRUE(memoHas("ERR: Error when activating server: server port may be in use"));
    EXPECT_TRUE(memoHas("LOG: Web server stopped"));
    // The failed start is saved to the settings file as inactive.
    EXPECT_EQ(ProfileFile(data() / "Engine.ini").readString("HTTP", "HTTPServerActive"), "0");
}

TEST_F(WebServerInEngine, PortsOutsideTheRangeFailLikeAPortInUse) {
    // 4294983387 and 4294967376 would wrap to 16091 and 80 if cut to 32 bits before the check.
    for (const char* badPort : {"70000", "0", "-1", "4294983387", "4294967376"}) {
        SCOPED_TRACE(badPort);
        test::writeFile(data() / "Engine.ini", std::string("[HTTP]\nHTTPServerPort=") + badPort + "\n");
        start();
        EXPECT_FALSE(engine->state().webServerRunning());
        EXPECT_TRUE(memoHas("ERR: Error when activating server: server port may be in use"));
        EXPECT_EQ(ProfileFile(data() / "Engine.ini").readString("HTTP", "HTTPServerActive"), "0");
        // The WebServer goes before the Engine it was built from, and the next round builds both
        // anew.
        web.reset();
        engine.reset();
    }
}

// Time-outs of 10^10 s once overflowed into "already expired", and a connection bound beyond the
// descriptors the process may open let silent clients shut everyone out with nothing logged.
TEST_F(WebServerInEngine, KeysFarBeyondUseStillServeAndAConnectionBoundBeyondTheDescriptorsIsSaid) {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Skipped when the hard limit is finite and reaches 2 * 1048576 + 256, since the warning
    // checked below is expected only under that bound.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max >= 2 * 1048576 + 256)
        GTEST_SKIP() << "this machine lets a process open descriptors for the largest bound";
    test::writeFile(data() / "Engine.ini",
                    "[HTTP]\nHTTPServerPort=" + std::to_string(port) +
                        "\nHeaderTimeout=10000000000\nIdleTimeout=10000000000\n"
                        "SessionTimeOut=10000000000\nMaxConnections=9223372036854775807\n");
    start();
    ASSERT_TRUE(engine->state().webServerRunning());
    const std::size_t served = web->server().maxConnections();
    // As the warning shows, the huge MaxConnections is taken as 1048576 and then cut to what the
    // descriptor limit allows.
    EXPECT_LT(served, 1048576u);
    EXPECT_TRUE(memoHas("WRN: MaxConnections 1048576 is more than this process may open descriptors for: " +
                        std::to_string(served) + " connections are served"));
    // Two requests on one keep-alive connection must both get 200, so the huge time-outs have not
    // expired at once.
    const auto replies = withEventLoop([this] {
        test::WireClient client(port);
        std::vector<std::string> heads;
        for (int i = 0; i < 2; ++i) {
            client.send("GET /index.html HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n");
            heads.push_back(client.readReply());
        }
        return heads;
    });
    for (const std::string& head : replies)
        EXPECT_TRUE(head.starts_with("HTTP/1.1 200")) << "[" << head << "]";
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

TEST_F(WebServerInEngine, TheHttpsPortFollowsTheWebServerAndLogsItsCertificate) {
    const unsigned short tlsPort = freePort();
    test::writeFile(data() / "Engine.ini",
                    "[HTTP]\nHTTPServerPort=" + std::to_string(port) +
                        "\n[HTTPS]\nHTTPSActive=1\nHTTPSPort=" + std::to_string(tlsPort) + "\n");
    // WireClient's constructor throws runtime_error when it cannot connect, so this tells whether
    // the HTTPS port listens.
    const auto listening = [tlsPort] {
        try {
            test::WireClient probe(tlsPort);
            return true;
        } catch (const std::runtime_error&) {
            return false;
        }
    };
    start();
    const auto lines = memo();
    const auto plain = std::find(lines.begin(), lines.end(), "LOG: Connection mode: keep alive");
    // After the plain server's lines come the empty line, the certificate made in the data folder,
    // its fingerprint, the HTTPS start and another empty line.
    ASSERT_LT(plain + 5, lines.end());
    EXPECT_EQ(plain[1], "LOG: ");
    EXPECT_EQ(plain[2],
              "LOG: HTTPS certificate made for this installation: " + (data() / "Certificate.pem").string() +
                  " (key " + (data() / "CertificateKey.pem").string() + ")");
    EXPECT_TRUE(plain[3].starts_with("LOG: HTTPS certificate SHA-256 fingerprint: ")) << plain[3];
    EXPECT_EQ(plain[4], "LOG: HTTPS server started: listening on port " + std::to_string(tlsPort));
    EXPECT_EQ(plain[5], "LOG: ");
    EXPECT_EQ(web->server().boundEncryptedPort(), tlsPort);
    EXPECT_TRUE(listening());

    web->setWebServerState(false);
    // Stopping the web server closes the HTTPS port too, and starting it again opens the same
    // port.
    EXPECT_EQ(web->server().boundEncryptedPort(), 0);
    EXPECT_FALSE(listening());
    web->setWebServerState(true);
    EXPECT_EQ(web->server().boundEncryptedPort(), tlsPort);
    EXPECT_TRUE(listening());
    const auto after = memo();
    EXPECT_EQ(std::count_if(
                  after.begin(), after.end(),
                  [](const std::string& line) { return line.starts_with("LOG: HTTPS certificate made"); }),
              1)
        << "the certificate made at the first start serves the next";
    EXPECT_EQ(std::count(after.begin(), after.end(), plain[3]), 2) << "its fingerprint logged at each start";
}

TEST_F(WebServerInEngine, APrivateKeyEveryUserCanReadIsUsedWithAWarning) {
    struct Case {
        mode_t mode;
        bool warned;
    };
    // The warning follows only the bit that lets every user read (0604, 0644), not the group bit
    // (0640).
    const Case cases[] = {{0600, false}, {0400, false}, {0640, false}, {0604, true}, {0644, true}};
    const fs::path key = data() / "CertificateKey.pem";
    const std::string warning = "WRN: HTTPS private key " + key.string() +
                                " can be read by every user of this computer: used all the same; "
                                "make it readable by its owner alone (chmod 600)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const unsigned short tlsPort = freePort();
        test::writeFile(data() / "Engine.ini",
                        "[HTTP]\nHTTPServerPort=" + std::to_string(port) +
                            "\n[HTTPS]\nHTTPSActive=1\nHTTPSPort=" + std::to_string(tlsPort) + "\n");
        if (fs::exists(key)) { // the first start makes it
            ASSERT_EQ(::chmod(key.c_str(), c.mode), 0);
        }
        start();
        EXPECT_EQ(memoHas(warning), c.warned);
        EXPECT_EQ(web->server().boundEncryptedPort(), tlsPort) << "served either way";
        web->setWebServerState(false);
        // Each case starts with a fresh engine and server that read the key anew.
        web.reset();
        engine.reset();
    }
}

TEST_F(WebServerInEngine, ConnectionsAreLoggedOnlyWhenAskedForInTheAdministratorView) {
    start();
    const auto oneRequest = [this] {
        return withEventLoop([this] {
            test::WireClient client(port);
            client.send("GET / HTTP/1.1\r\n\r\n");
            return client.readUntilClosed();
        });
    };
    // Showing connections is not enough on its own; the connect line appears only once the
    // administrator view is on as well.
    engine->admin().setShowConnections(true);
    oneRequest();
    EXPECT_FALSE(memoHas("THR: HTTP server: connect")) << "administrator view off";
    engine->admin().adminView() = true;
    EXPECT_NE(oneRequest().find("200 OK"), std::string::npos);
    EXPECT_TRUE(memoHas("THR: HTTP server: connect"));
}

TEST_F(WebServerInEngine, StopDoesNotWaitOnConnectionsThatWaitOnTheMainThread) {
    std::atomic<int> waiting{0};
    // Each handler call counts itself, then logs through the session sync, which hands the line to
    // the main thread. With no event loop running here, all six connections stay held in that
    // hand-off.
    handler.script = [this, &waiting](HttpResponse&) {
        ++waiting;
        web->sessionSync().logLine("handler line");
    };
    start();
    std::vector<std::future<std::string>> clients;
    for (int i = 0; i < 6; ++i) {
        clients.push_back(std::async(std::launch::async, [this] {
            test::WireClient client(port);
            client.send("GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
            return client.readUntilClosed();
        }));
    }
    // Their hand-offs queue up while this thread does not run its event loop.
    while (waiting < 6)
        std::this_thread::sleep_for(1ms);
    const auto begin = std::chrono::steady_clock::now();
    // Stop must return within a second although the six hand-offs are still pending.
    web->setWebServerState(false);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
    EXPECT_FALSE(memoHas("ERR: Error when activating server: server port may be in use"));
    const auto lines = memo();
    // The queued log lines still reach the memo, one per connection.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "THR: handler line"), 6);
    // Each client reads until the server closes its connection, so this waits for all six to end.
    for (auto& client : clients)
        client.get();
}

} // namespace
} // namespace sentrovel
