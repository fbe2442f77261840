/*
 * Tests CentralServerClient, which sends one command at a time as an HTTP GET built from the
 * endpoint's server URL, its request prefix and the command text. It returns a CommandResult
 * holding a failed flag and a text. The fixture points the endpoint at a running simulator and
 * logs through an EventLog into a MainWindowState, whose memo lines the tests read. The tests
 * cover the exact request line and headers, keys hidden in the log, failures, the reply size
 * limit, time-outs, cut and refused control characters. The last test covers how the endpoint is
 * read from engine settings.
 */
#include "central/CentralServerClient.h"

#include "EngineWithSim.h"
#include "RawHttpPeer.h"
#include "core/EventLog.h"
#include "support/QtApp.h"
#include "support/TempFolder.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace sentrovel {
namespace {

using sim::SimFault;

class CentralServerClientTest : public ::testing::Test {
protected:
    CentralServerClientTest() {
        // The Qt application is set up before anything else in the fixture runs.
        test::qtApp();
        simulator.start();
        endpoint.ipServer = simulator.url();
        endpoint.requestPrefix = "/trk-update.php?license=L1&customer=C1&key=K1";
    }

    std::vector<std::string> memo() const { return {state.memoLines().begin(), state.memoLines().end()}; }

    test::TempFolder folder;
    sim::CentralSim simulator{test::simOnAnyPort(folder.path() / "sim")};
    CentralServerEndpoint endpoint;
    ManualClock clock{WallTime{}};
    MainWindowState state;
    EventLog log{clock, state, [] { return true; }};
    // The client reads the endpoint through this lambda on every command, so the tests can change
    // endpoint between commands.
    CentralServerClient client{[this] { return endpoint; }, log};
};

// Builds a complete 200 reply whose Content-Length matches the body, followed by Connection:
// close.
std::string okReply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

TEST_F(CentralServerClientTest, RequestLineCarriesTheComposedTargetVerbatim) {
    struct Row {
        std::string serverPath;
        std::string prefix;
        std::string requestLine;
        std::string loggedPrefix;
    };
    // The prefix and command go into the request line unencoded, blanks and "%" included; a path
    // in the server URL comes before them. The log hides the key and accesskey values.
    const Row rows[] = {
        {"", "/trk-update.php?license=L 1&customer=C&key=K ey%",
         "GET /trk-update.php?license=L 1&customer=C&key=K ey%&command=getip&accesskey=AB HTTP/1.1\r\n",
         "/trk-update.php?license=L 1&customer=C&key=<hidden>"},
        {"/central", "/trk-update.php?license=L1&customer=C&key=K",
         "GET /central/trk-update.php?license=L1&customer=C&key=K&command=getip&accesskey=AB HTTP/1.1\r\n",
         "/trk-update.php?license=L1&customer=C&key=<hidden>"},
    };
    for (const auto& row : rows) {
        // The body's leading "\r\n\t " and trailing " \r\n\r\n" are trimmed away, leaving "201 ::
        // <PublicIP>...</PublicIP>".
        test::RawHttpPeer peer(okReply("\r\n\t 201 :: <PublicIP>203.0.113.7</PublicIP> \r\n\r\n"));
        endpoint.ipServer = peer.url() + row.serverPath;
        endpoint.requestPrefix = row.prefix;
        const CommandResult result = client.runCommand("&command=getip&accesskey=AB");
        ASSERT_FALSE(result.failed) << result.text;
        EXPECT_EQ(result.text, "201 :: <PublicIP>203.0.113.7</PublicIP>");
        EXPECT_TRUE(peer.head().starts_with(row.requestLine)) << peer.head();
        EXPECT_NE(peer.head().find("\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"),
                  std::string::npos);
        EXPECT_NE(peer.head().find("\r\nAccept: text/html, */*\r\n"), std::string::npos);
        // The customer key and the access key were there; what they were is not the log's to keep.
        EXPECT_TRUE(memo().back().ends_with(" > SYS: HTTP command: " + peer.url() + row.serverPath +
                                            row.loggedPrefix + "&command=getip&accesskey=<hidden>"))
            << memo().back();
    }
}

TEST_F(CentralServerClientTest, FailuresCarryTheirTextAndClearTheBusyFlag) {
    struct Row {
        SimFault fault;
        std::string expected; // the failure text, or a part of it
        bool exact;
    };
    // A 500 and a 302 fail with the status line as text; a connection closed mid-reply fails with
    // a text containing "transfer closed".
    const Row rows[] = {
        {SimFault::Status500, "HTTP/1.1 500 Internal Server Error", true},
        {SimFault::Redirect, "HTTP/1.1 302 Found", true},
        {SimFault::Close, "transfer closed", false},
    };
    for (const auto& row : rows) {
        simulator.setFault("getip", row.fault);
        const std::size_t before = simulator.journal().size();
        const CommandResult result = client.runCommand("&command=getip&accesskey=AB");
        EXPECT_TRUE(result.failed) << to_string(row.fault);
        if (row.exact)
            EXPECT_EQ(result.text, row.expected);
        else
            EXPECT_NE(result.text.find(row.expected), std::string::npos) << result.text;
        EXPECT_FALSE(client.busy());
        // Each row adds exactly one request to the journal, so the 302 was not followed.
        EXPECT_EQ(simulator.journal().size(), before + 1) << "a redirect is not followed";
    }
}

TEST_F(CentralServerClientTest, AnEndlessReplyIsCutOff) {
    // 3 << 20 is 3145728 bytes of "x", three times the 1048576-byte limit named in the expected
    // text.
    test::RawHttpPeer peer("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n201 :: " + std::string(3 << 20, 'x'));
    endpoint.ipServer = peer.url();
    const CommandResult result = client.runCommand("&command=getip&accesskey=AB");
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.text, "The reply is longer than 1048576 bytes");
}

TEST_F(CentralServerClientTest, UnreachableServerFails) {
    int port = 0;
    {
        // The peer is opened only to learn a port and closed at the end of the block, so nothing
        // listens there when the command runs.
        test::RawHttpPeer closed("");
        port = std::stoi(closed.url().substr(closed.url().rfind(':') + 1));
    }
    endpoint.ipServer = "http://127.0.0.1:" + std::to_string(port);
    const CommandResult result = client.runCommand("&command=getip&accesskey=AB");
    EXPECT_TRUE(result.failed);
    // "onnect" matches either "Connect" or "connect" in the failure text.
    EXPECT_NE(result.text.find("onnect"), std::string::npos) << result.text;
}

TEST_F(CentralServerClientTest, HangingServerHitsTheTimeOutWhileTheLoopStaysLive) {
    simulator.setFault("getip", SimFault::Hang);
    // Wide margins: a loaded machine may run the timer late, never not at all.
    endpoint.totalTimeout = std::chrono::milliseconds(2000);
    int ticks = 0;
    int busyTicks = 0;
    QTimer ticker;
    ticker.setInterval(100);
    ticker.callOnTimeout([&] {
        ++ticks;
        busyTicks += client.busy() ? 1 : 0;
    });
    ticker.start();
    QElapsedTimer elapsed;
    elapsed.start();
    const CommandResult result = client.runCommand("&command=getip&accesskey=AB");
    const auto took = elapsed.elapsed();
    EXPECT_TRUE(result.failed);
    EXPECT_NE(result.text.find("timed out"), std::string::npos) << result.text;
    EXPECT_GE(took, 1900);
    EXPECT_LT(took, 15000);
    EXPECT_GE(ticks, 5) << "a 100 ms timer keeps firing during the wait";
    EXPECT_EQ(busyTicks, ticks) << "the busy flag is set all along";
    EXPECT_FALSE(client.busy());
}

TEST_F(CentralServerClientTest, CutEndsTheCommandInFlightPromptly) {
    simulator.setFault("getip", SimFault::Hang);
    endpoint.totalTimeout = std::chrono::seconds(60);
    // The cut fires 200 ms into the wait, far inside the 60 s time-out, so the command must end in
    // under 2000 ms.
    QTimer::singleShot(200, [&] { client.cut(); });
    QElapsedTimer elapsed;
    elapsed.start();
    const CommandResult result = client.runCommand("&command=getip&accesskey=AB");
    EXPECT_TRUE(result.failed);
    EXPECT_LT(elapsed.elapsed(), 2000);
    EXPECT_FALSE(client.busy());
    client.cut(); // idle: nothing to cut, the next command runs normally
    simulator.setFault("getip", SimFault::None);
    EXPECT_FALSE(client.runCommand("&command=getip&accesskey=AB").failed);
}

TEST_F(CentralServerClientTest, ControlCharacterIsRefusedWithoutSending) {
    for (const char* command :
         {"&command=adduser&name=eve\r\nX-Injected: 1&pass=p", "&command=testuser&name=a\tb"}) {
        const std::size_t memoBefore = state.memoLines().size();
        const CommandResult result = client.runCommand(command);
        EXPECT_TRUE(result.failed);
        EXPECT_NE(result.text.find("control character"), std::string::npos) << result.text;
        EXPECT_EQ(state.memoLines().size(), memoBefore) << "nothing logged as sent";
    }
    EXPECT_TRUE(simulator.journal().empty());
}

TEST(CentralServerEndpoint, ComesFromTheSettingsWithTimeOutsInSeconds) {
    struct Row {
        std::string ipCheck;
        long connectMs;
        long totalMs;
    };
    // Time-outs come from [IPCheck] in seconds: absent gives 15 s and 60 s, "0x14" reads as 20 s,
    // and 0 and -5 are raised to 1 s, i.e. 1000 ms.
    const Row rows[] = {
        {"", 15000, 60000},
        {"IPServerConnectTimeout=3\nIPServerTimeout=0x14\n", 3000, 20000},
        {"IPServerConnectTimeout=0\nIPServerTimeout=-5\n", 1000, 1000},
    };
    for (const auto& row : rows) {
        test::EngineWithSim env(row.ipCheck);
        env.create([](Engine&) { return EngineServices{}; });
        ASSERT_TRUE(env.startUp());
        const CentralServerEndpoint endpoint = centralServerEndpoint(env.engine());
        EXPECT_EQ(endpoint.ipServer, env.sim().url());
        EXPECT_EQ(endpoint.requestPrefix, "/trk-update.php?license=INST-1&customer=C1&key=K1");
        EXPECT_EQ(endpoint.connectTimeout.count(), row.connectMs) << row.ipCheck;
        EXPECT_EQ(endpoint.totalTimeout.count(), row.totalMs) << row.ipCheck;
    }
}

} // namespace
} // namespace sentrovel
