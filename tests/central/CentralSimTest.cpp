/*
 * Checks the central-server simulator from outside through a real CentralServerClient: its status
 * page, the replies its commands give, how it keeps accounts across a restart, and the faults and
 * reply addresses it can be set to. Each test starts a simulator on a free loopback port and
 * points the fixture's endpoint at it. Every command string is appended to the endpoint's path, so
 * license L1 is the installation all commands act on. Fetching the page and running commands both
 * wait on the Qt event loop, which lets timers set up by a test fire during a wait.
 */
#include "EngineWithSim.h"
#include "central/CentralServerClient.h"
#include "central/CurlTransfer.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace sentrovel {
namespace {

// The simulator's own promises: its page links to the engine with the latest
// access key, and what it keeps survives a restart.
class CentralSimTest : public ::testing::Test {
protected:
    // Makes sure the Qt application exists before any test pumps the event loop or starts a
    // transfer.
    CentralSimTest() { test::qtApp(); }

    // The data folder is the same for every call within one test, so a second simulator started
    // after the first is gone reads back what the first one kept.
    std::unique_ptr<sim::CentralSim> startSim(const std::string& publicIP = "") {
        sim::SimOptions options = test::simOnAnyPort(folder.path() / "sim");
        options.publicIP = publicIP;
        auto simulator = std::make_unique<sim::CentralSim>(options);
        simulator->start();
        // The client reads the endpoint through the fixture's lambda, so from here on its commands
        // go to this simulator's URL.
        endpoint.ipServer = simulator->url();
        return simulator;
    }
    std::string fetchPage() {
        // Fetches the root path of the simulator's own URL, which is its status page, with
        // five-second limits.
        CurlTransfer transfer({endpoint.ipServer, "/", std::chrono::seconds(5), std::chrono::seconds(5)});
        // WaitForMoreEvents blocks until something arrives, so the loop ends as soon as the
        // transfer reports its end, without spinning.
        while (!transfer.ended())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        EXPECT_TRUE(transfer.succeeded());
        return transfer.body();
    }
    // Passes only when the command did not fail and its reply text holds the expected status code
    // somewhere, as in "205 ::".
    bool succeeds(const std::string& command, const std::string& code) {
        const CommandResult result = client.runCommand(command);
        return !result.failed && result.text.find(code) != std::string::npos;
    }

    test::TempFolder folder;
    // The server part is empty until startSim fills it in; commands starting with "&" extend this
    // query string.
    CentralServerEndpoint endpoint{"", "/trk-update.php?license=L1&customer=C1&key=K1"};
    ManualClock clock{WallTime{}};
    MainWindowState state;
    EventLog log{clock, state, [] { return false; }};
    CentralServerClient client{[this] { return endpoint; }, log};
};

// The page link has to carry the engine port 8080 set in simOnAnyPort, the access key from the
// latest getip and the added user's name URL-encoded (a<b becomes a%3Cb), with the ampersand
// escaped for HTML.
TEST_F(CentralSimTest, PageLinksToTheEngineWithTheLatestAccessKey) {
    auto simulator = startSim();
    EXPECT_NE(fetchPage().find("No installation has checked in yet"), std::string::npos);
    ASSERT_TRUE(succeeds("&command=getip&accesskey=FIRSTKEY01", "302 ::"));
    ASSERT_TRUE(succeeds("&command=updateip&localip=10.0.0.5&licenseid=H1&version=1.00.043", "202 ::"));
    ASSERT_TRUE(succeeds("&command=getip&accesskey=SECONDKEY2", "201 ::")) << "the address is now known";
    ASSERT_TRUE(succeeds("&command=adduser&name=a<b&pass=p", "205 ::"));
    // %0A is an encoded line feed, which the simulator answers with 400 rather than storing.
    EXPECT_TRUE(succeeds("&command=adduser&name=x%0Ay&pass=p", "400 ::"))
        << "a line break would break its files";
    const std::string page = fetchPage();
    EXPECT_NE(page.find("href=\"http://127.0.0.1:8080/index.html?accesskey=SECONDKEY2&amp;user=a%3Cb\""),
              std::string::npos)
        << page;
    // Only the latest key may show, so the page must not hold the key from the first getip.
    EXPECT_EQ(page.find("FIRSTKEY01"), std::string::npos);
    EXPECT_NE(page.find("<td>10.0.0.5</td>"), std::string::npos);
}

// The first simulator is destroyed at the end of the inner block, and the second one, started on
// the same folder, must list ann with a1 and bob with the edited b2, in the order they were added.
TEST_F(CentralSimTest, AccountsSurviveARestart) {
    {
        auto simulator = startSim();
        ASSERT_TRUE(succeeds("&command=adduser&name=ann&pass=a1", "205 ::"));
        ASSERT_TRUE(succeeds("&command=adduser&name=bob&pass=b1", "205 ::"));
        ASSERT_TRUE(succeeds("&command=edituser&name=bob&pass=b2", "206 ::"));
        // A second adduser for ann is refused, so her password stays a1.
        ASSERT_FALSE(succeeds("&command=adduser&name=ann&pass=x", "205 ::")) << "names are unique";
    }
    auto simulator = startSim();
    const CommandResult users = client.runCommand("&command=getusers");
    EXPECT_EQ(users.text, "203 :: Users <Name>ann</Name><Pass>a1</Pass> <Name>bob</Name><Pass>b2</Pass>");
    EXPECT_TRUE(succeeds("&command=deluser&name=ann", "204 ::"));
    // Deleting a name that is gone no longer answers 204.
    EXPECT_FALSE(succeeds("&command=deluser&name=ann", "204 ::"));
    // After the delete, testuser answers 207 for ann, the reply that means the name is free.
    EXPECT_TRUE(succeeds("&command=testuser&name=ann", "207 :"));
}

// With a public address configured, both commands answer with it instead of the seen address, and
// the store under license L1 keeps it.
TEST_F(CentralSimTest, AConfiguredPublicAddressIsAnsweredAndRecorded) {
    auto simulator = startSim("203.0.113.7");
    EXPECT_EQ(client.runCommand("&command=getip&accesskey=K").text,
              "302 :: IP changed <PublicIP>203.0.113.7</PublicIP>");
    EXPECT_EQ(client.runCommand("&command=updateip&localip=10.0.0.5&licenseid=H&version=1").text,
              "202 :: IP updated <PublicIP>203.0.113.7</PublicIP>");
    EXPECT_EQ(simulator->store().find("L1")->publicIP, "203.0.113.7");
}

TEST_F(CentralSimTest, AGivenReplyAddressIsAnsweredAsItIsUntilTheSeenAddressIsBack) {
    auto simulator = startSim();
    // Built with an explicit length so the embedded NUL and the bytes after it stay in the string;
    // the CR, LF and markup must come back byte for byte.
    const std::string hostile("6.6.6.6\r\n\0<b>", 13);
    simulator->setReplyAddress("all", hostile);
    EXPECT_EQ(client.runCommand("&command=getip&accesskey=K").text,
              "302 :: IP changed <PublicIP>" + hostile + "</PublicIP>");
    EXPECT_EQ(client.runCommand("&command=updateip&localip=10.0.0.5&licenseid=H&version=1").text,
              "202 :: IP updated <PublicIP>" + hostile + "</PublicIP>");
    // Only getip is cleared, so getip answers the seen loopback address again while updateip keeps
    // the set address.
    simulator->setReplyAddress("getip", std::nullopt);
    EXPECT_EQ(client.runCommand("&command=getip&accesskey=K").text,
              "201 :: IP unchanged <PublicIP>127.0.0.1</PublicIP>");
    // A refused updateip still carries the reply address still set for that command.
    simulator->setFault("updateip", sim::SimFault::Refuse);
    EXPECT_EQ(client.runCommand("&command=updateip&localip=10.0.0.5&licenseid=H&version=1").text,
              "100 :: Request refused <PublicIP>" + hostile + "</PublicIP>")
        << "a refusal shows it too";
}

// A getip sent while its command hangs is held open; the timer clears the fault after 200 ms, and
// the held request must then get a normal reply instead of failing.
TEST_F(CentralSimTest, AHeldRequestIsAnsweredOnceItsCommandStopsHanging) {
    auto simulator = startSim();
    simulator->setFault("getip", sim::SimFault::Hang);
    QTimer::singleShot(200, [&] { simulator->setFault("getip", sim::SimFault::None); });
    const CommandResult result = client.runCommand("&command=getip&accesskey=K");
    EXPECT_FALSE(result.failed) << result.text;
    EXPECT_NE(result.text.find("<PublicIP>127.0.0.1</PublicIP>"), std::string::npos) << result.text;
}

} // namespace
} // namespace sentrovel
