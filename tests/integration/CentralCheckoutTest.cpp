/*
 * Integration tests that run the engine binary against a local simulator of the central server and
 * follow its IP checkout through the engine's log file. Each test starts the simulator, writes an
 * identity and an Engine.ini whose IPServer is the simulator's url, and launches the engine. It
 * then waits for log lines, steers the simulator's replies through its control page, and ends the
 * engine with SIGTERM. The fixture's helpers reread the one log file under the sandbox's data
 * folder on every call, so each check sees every line written since the start.
 */
#include "support/EngineProcess.h"
#include "support/LogLines.h"
#include "support/SimProcess.h"
#include "support/TempFolder.h"

#include <cctype>
#include <gtest/gtest.h>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;
using test::EngineProcess;
using test::occurrences;
using test::readFile;
using test::SimProcess;
using test::TempFolder;
using test::waitFor;
using test::writeFile;

class CentralCheckout : public ::testing::Test {
protected:
    // The engine is launched with the sandbox's xdg folder as its root, so its data lands in this
    // Morvena folder beneath it.
    fs::path data() const { return sandbox.path() / "xdg/Morvena"; }
    std::string logText() const { return readFile(data() / "Logs/Log-Engine.txt"); }
    // Rereads the whole file on each call, which is what lets it be polled inside waitFor.
    bool logged(const std::string& text) const { return logText().find(text) != std::string::npos; }

    // Writes both ini files and starts the engine. The simulator must already exist because its
    // url goes into Engine.ini. The ipCheck text is appended under [IPCheck] and may open further
    // sections, as the third test does with [Admin].
    std::unique_ptr<EngineProcess> launch(const SimProcess& sim, const std::string& ipCheck) {
        fs::create_directories(sandbox.path() / "runtime");
        writeFile(data() / "Installation.ini",
                  "[Installation]\nInstallationId=I1\nCustomerId=C1\nCustomerKey=K1\n"
                  "WebUser=viewer\nWebPassword=pw\nHostId=H1\n");
        writeFile(data() / "Engine.ini",
                  "[HTTP]\nHTTPServerActive=0\n[IPCheck]\nIPServer=" + sim.url() + "\n" + ipCheck);
        // Both the message poll and the IP period floor get 100 ms. With that, the short periods
        // the tests write stand, as the expected 'Next checkout in 400 ms' line shows.
        return std::make_unique<EngineProcess>(
            EngineProcess::Options{SENTROVEL_BINARY,
                                   sandbox.path() / "xdg",
                                   sandbox.path() / "runtime",
                                   {"--message-poll-ms", "100", "--ip-period-floor-ms", "100"},
                                   {}});
    }

    TempFolder sandbox;
};

TEST_F(CentralCheckout, EngineChecksInAndKeepsChecking) {
    SimProcess sim(sandbox.path() / "sim", {});
    auto engine = launch(sim, "IPCheckPeriod=300\nIPCheckUpdatePeriod=400\n");
    // The earlier lines are all checked from one read of the log, taken only after this later line
    // has appeared.
    ASSERT_TRUE(waitFor([this] { return logged("LOG: Public IP 127.0.0.1 remains unchanged"); }));
    const std::string text = logText();
    for (const char* line : {"LOG: Loading server web users ...", "LOG: Checking IP ...",
                             "LOG: Public IP is 127.0.0.1", "LOG: Updating public IP ...",
                             "LOG: Public IP updated to 127.0.0.1", "LOG: Next checkout in 400 ms"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    engine->signal(SIGTERM);
    EXPECT_EQ(engine->waitForExit(), 0);
    // Read after the engine has exited, from the record the simulator keeps under the name of
    // InstallationId I1; each field appears as its name, a tab and its value.
    const std::string record = readFile(sandbox.path() / "sim/I1.txt");
    EXPECT_NE(record.find("version\t1.00.043"), std::string::npos) << record;
    EXPECT_NE(record.find("hostid\tH1"), std::string::npos) << record;
}

TEST_F(CentralCheckout, CloseDuringAHangingCheckEndsPromptlyAndSilently) {
    // The getip fault makes the simulator hold the request open, so the SIGTERM below arrives
    // while the check is still waiting on it.
    SimProcess sim(sandbox.path() / "sim", {"--fault", "getip=hang"});
    auto engine = launch(sim, "");
    ASSERT_TRUE(waitFor([this] { return logged("LOG: Checking IP ..."); }));
    const auto closing = std::chrono::steady_clock::now();
    engine->signal(SIGTERM);
    ASSERT_EQ(engine->waitForExit(std::chrono::seconds(5)), 0) << "the request in flight is cut";
    // Ending within 3 s of the signal, well inside the 5 s allowed above, shows the pending
    // request was cut rather than waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(3));
    const std::string text = logText();
    EXPECT_NE(text.find("LOG: Closing application"), std::string::npos);
    // A cut request must log neither an exception nor the scheduling of another checkout.
    EXPECT_EQ(text.find("Exception raised when checking IP"), std::string::npos);
    EXPECT_EQ(text.find("Next checkout in"), std::string::npos);
}

// Every byte but letters and digits as %XX, so any text reaches the simulator's control page.
std::string percentEncoded(const std::string& text) {
    // For example a space (code 0x20) becomes %20: code >> 4 gives 2 and code & 15 gives 0, each
    // used as an index into hex. The cast keeps bytes above 127 non-negative, as isalnum requires.
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (std::isalnum(code))
            encoded += c;
        else
            encoded.append("%").append(1, hex[code >> 4]).append(1, hex[code & 15]);
    }
    return encoded;
}

TEST_F(CentralCheckout, HostileAddressesAreNotValidAndForgeNoLogLine) {
    SimProcess sim(sandbox.path() / "sim", {});
    // An ASSERT inside a lambda returns only from the lambda, so a failed control call fails the
    // test while the caller carries on.
    const auto control = [&](const std::string& query) {
        ASSERT_EQ(sim.control(query).status, 200) << query;
    };
    // All three periods are 200 ms, so each change of the simulator's reply is met by a check soon
    // after. The [Admin] Log=1 line goes with the administrator view that the refusal check at the
    // end relies on.
    auto engine =
        launch(sim, "IPCheckPeriod=200\nIPCheckRetryPeriod=200\nIPCheckUpdatePeriod=200\n[Admin]\nLog=1\n");
    ASSERT_TRUE(waitFor([this] { return logged("LOG: Public IP updated to 127.0.0.1"); }));

    const std::string forged =
        "6.6.6.6\r\n13 Dec 2026 02:00:00 > LOG: Application started FORGED\"><script>alert(1)</script>";
    // The explicit length 13 keeps the bytes after the embedded NUL, which the const char*
    // constructor alone would cut off. The last entry is 300 digits long.
    const std::string hostile[] = {forged, "<b>203.0.113.9</b>", std::string("1.2.3.4\0\x1b[31m\a", 13),
                                   std::string(300, '1')};
    for (const auto& address : hostile) {
        // The count is taken before the reply changes, and the wait is for at least two more 'not
        // valid' lines, so later checks keep rejecting the address too.
        const std::size_t before = occurrences(logText(), "LOG: Public IP not valid\r\n");
        control("command=getip&replyaddress=" + percentEncoded(address));
        EXPECT_TRUE(waitFor([&] {
            return occurrences(logText(), "LOG: Public IP not valid\r\n") >= before + 2;
        })) << address;
    }
    // Nothing of it was kept: the address seen again is the one known before.
    control("command=getip&seenaddress");
    // Baseline count, so the wait below needs a fresh 'remains unchanged' line after the hostile
    // replies.
    const std::size_t unchanged = occurrences(logText(), "LOG: Public IP 127.0.0.1 remains unchanged");
    ASSERT_TRUE(waitFor(
        [&] { return occurrences(logText(), "LOG: Public IP 127.0.0.1 remains unchanged") > unchanged; }));

    // A refusal's reply is logged (administrator view), escaped on its one line.
    control("command=getip&replyaddress=198.51.100.7");
    // The simulator is told to refuse the next update and to echo the forged text in its reply,
    // which the engine then reports as the refusal.
    control("command=updateip&fault=refuse");
    control("command=updateip&replyaddress=" + percentEncoded(forged));
    ASSERT_TRUE(waitFor([this] { return logged("LOG: Error when updating public IP"); }));
    engine->signal(SIGTERM);
    ASSERT_EQ(engine->waitForExit(), 0);

    const std::string log = logText();
    test::expectWholeLogLines(log);
    // The CR LF inside the reply shows as the four characters backslash r backslash n, so the
    // whole reply stays on one log line ending in the real CR LF.
    EXPECT_NE(
        log.find("SYS: Result: 100 :: Request refused <PublicIP>6.6.6.6\\r\\n13 Dec 2026 02:00:00 > LOG: "
                 "Application started FORGED\"><script>alert(1)</script></PublicIP>\r\n"),
        std::string::npos)
        << log;
    EXPECT_EQ(occurrences(log, "LOG: Application started\r\n"), 1u) << "the real start banner only";
    EXPECT_EQ(occurrences(log, "\n13 Dec 2026 02:00:00 > "), 0u) << "no forged line";
    // Only the first, real address was ever logged as the public IP.
    EXPECT_EQ(occurrences(log, "LOG: Public IP is "), 1u) << "no hostile address was taken";
    EXPECT_EQ(log.find("Public IP has changed to 6.6.6.6"), std::string::npos);
    EXPECT_EQ(log.find("<b>203.0.113.9"), std::string::npos);
    // The plain address set before the refusal is still taken as a change, so valid replies work
    // after the hostile ones.
    EXPECT_NE(log.find("LOG: Public IP has changed to 198.51.100.7"), std::string::npos);
    EXPECT_NE(log.find("LOG: Next checkout in 200 ms"), std::string::npos);
}

} // namespace
} // namespace sentrovel
