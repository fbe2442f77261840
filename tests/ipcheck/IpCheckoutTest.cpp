/*
 * Drives the IP checkout inside a real engine against a simulated central server. For each run it
 * checks the log lines, the status shown, the access keys and how the timer is armed afterwards.
 * Checkout builds the engine through EngineWithSim with an IpCheckout plugged in, and startUp runs
 * the first check before returning when checks are on. A fault for getip or updateip can be set on
 * the simulator before a run, and its journal lists the commands it received. Later runs come
 * either from the timer, waited for with spinUntil, or from a direct onCheckoutTimer call, which
 * the tests treat as "Check now".
 */
#include "ipcheck/IpCheckout.h"

#include "central/EngineWithSim.h"
#include "core/IpStatusTable.h"
#include "support/EngineSettingsEditor.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace sentrovel {
namespace {

using sim::SimFault;
using test::hasLine;
using test::linesAfter;
using test::logLines;
using test::spinUntil;

// Distinct periods let each outcome be told apart by its logged wait: 400 after an unchanged
// check, 300 after an error, 350 after an exception, 600 after an update.
const std::string shortPeriods = "IPCheckPeriod=400\nIPCheckRetryPeriod=300\nIPCheckExceptionPeriod=350\n"
                                 "IPCheckUpdatePeriod=600\n";

// A real engine with the checkout plugged in, its IPServer a simulator on loopback.
class Checkout {
public:
    // The default section turns checks on with the short periods; tests pass their own to change
    // the server, the time-out or the periods.
    explicit Checkout(const std::string& ipCheckSection = "IPCheckActive=1\n" + shortPeriods)
        : env(ipCheckSection) {
        // The factory runs during create and keeps the IpCheckout so tests can reach its timer;
        // the engine only gets a raw pointer to it in the second service slot, with the other
        // slots null.
        env.create([this](Engine& engine) {
            checkout = std::make_unique<IpCheckout>(engine);
            return EngineServices{nullptr, checkout.get(), nullptr, nullptr, nullptr};
        });
    }
    // Start-up runs the first check before it returns when the checkout is on.
    void startUp() { ASSERT_TRUE(env.startUp()); }

    Engine& engine() { return env.engine(); }
    const IpStatusView& status() { return engine().state().ipStatus(); }
    std::string text(const char* constant) { return engine().text(constant); }
    // The run's lines without the "HTTP command: " lines.
    std::vector<std::string> runLines(std::size_t from = 0) {
        // Drops the SYS HTTP command lines, then drops everything before the first "LOG: Checking
        // IP ..." after from; if that line is missing, find returns end and the result is empty.
        std::vector<std::string> lines;
        for (auto& line : linesAfter(engine(), from))
            if (!line.starts_with("SYS: HTTP command: "))
                lines.push_back(line);
        const auto start = std::find(lines.begin(), lines.end(), "LOG: Checking IP ...");
        return {start, lines.end()};
    }
    // Counts exact whole-line matches in the full log, so "LOG: " counts only the empty lines that
    // close runs, not every LOG line.
    std::size_t count(const std::string& line) {
        const auto lines = logLines(engine());
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
    }
    // Compares code, caption, picture, colour and panel 3 against the one look entry for code, so
    // a test only has to state the code.
    void expectStatus(IpStatusCode code, const std::string& where) {
        const IpStatusLook& look = ipStatusLook(code);
        EXPECT_EQ(status().code, code) << where;
        EXPECT_EQ(status().caption, text(look.captionConstant)) << where;
        EXPECT_EQ(status().pictureIndex, look.pictureIndex) << where;
        EXPECT_EQ(status().colour, look.colour) << where;
        EXPECT_EQ(engine().state().panel(3), text(look.panelConstant)) << where;
    }

    test::EngineWithSim env;
    std::unique_ptr<IpCheckout> checkout;
};

// Keeps the event loop turning, so timers and replies are handled, until ms milliseconds have
// passed.
void spinFor(int ms) {
    QElapsedTimer elapsed;
    elapsed.start();
    spinUntil([&] { return elapsed.elapsed() >= ms; }, ms + 1000);
}

TEST(IpCheckout, FirstStartUpdatesThenTheNextRunFindsTheAddressUnchanged) {
    Checkout c;
    c.startUp();
    const std::vector<std::string> firstRun{
        "LOG: Checking IP ...",         "LOG: Public IP is 127.0.0.1",
        "LOG: Updating public IP ...",  "LOG: Public IP updated to 127.0.0.1",
        "LOG: Next checkout in 600 ms", "LOG: "};
    // Each run ends with an empty LOG line after its next-checkout line.
    EXPECT_EQ(c.runLines(), firstRun);
    c.expectStatus(IpStatusCode::Updated, "first run");
    EXPECT_EQ(c.engine().state().panel(5), c.text("svb_PublicIP") + ": 127.0.0.1");
    EXPECT_EQ(c.engine().workerSnapshot()->publicAddress, "127.0.0.1");
    EXPECT_TRUE(c.status().lastCheck.has_value());
    EXPECT_TRUE(c.status().lastUpdate.has_value());
    EXPECT_FALSE(c.status().lastError.has_value());
    EXPECT_TRUE(c.checkout->timer().isEnabled());
    // After an update the timer is armed with IPCheckUpdatePeriod, 600, not IPCheckPeriod, 400.
    EXPECT_EQ(c.checkout->timer().interval().count(), 600);

    // What the central server received: the new key, the local address, the host and the version.
    const auto firstKeys = c.engine().accessKeys().get();
    const auto recorded = c.env.sim().store().find("INST-1");
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(recorded->accessKey, firstKeys.current);
    EXPECT_EQ(recorded->localIP, c.engine().localIp());
    EXPECT_EQ(recorded->hostId, "HOST-1");
    EXPECT_EQ(recorded->version, "1.00.043");
    // The logged command shows both the customer key and the access key as <hidden>.
    EXPECT_TRUE(
        hasLine(c.engine(), "SYS: HTTP command: " + c.env.sim().url() +
                                "/trk-update.php?license=INST-1&customer=C1&key=<hidden>&command=getip&"
                                "accesskey=<hidden>"));

    // The next run comes one update period after the end of this one.
    const std::size_t mark = logLines(c.engine()).size();
    QElapsedTimer elapsed;
    elapsed.start();
    // Read right after start-up: more than 450 of the 600 ms must remain, and the second run may
    // come at most 5 ms before this countdown ends.
    const auto countdown = c.checkout->timer().remaining().count();
    EXPECT_GT(countdown, 450) << "armed with 600 ms at the end of the run";
    ASSERT_TRUE(spinUntil([&] { return c.count("LOG: Checking IP ...") == 2; }));
    EXPECT_GE(elapsed.elapsed(), countdown - 5);
    // The second run is complete once its 400 ms line appears, and runLines(mark) then holds just
    // that run.
    ASSERT_TRUE(spinUntil([&] { return c.count("LOG: Next checkout in 400 ms") == 1; }));
    EXPECT_EQ(c.runLines(mark),
              (std::vector<std::string>{"LOG: Checking IP ...", "LOG: Public IP 127.0.0.1 remains unchanged",
                                        "LOG: Next checkout in 400 ms", "LOG: "}));
    c.expectStatus(IpStatusCode::Updated, "unchanged");
    const auto secondKeys = c.engine().accessKeys().get();
    EXPECT_EQ(secondKeys.previous, firstKeys.current) << "every run renews the keys";
    EXPECT_NE(secondKeys.current, firstKeys.current);
    // The first run sent getip and updateip; the unchanged second run sent only getip.
    EXPECT_EQ(c.env.sim().journal(), (std::vector<std::string>{"getip", "updateip", "getip"}));
}

TEST(IpCheckout, DefaultPeriodsAppearInTheLogAndArmTheTimer) {
    // With no periods in the section, the wait after the first run comes out as 300000 ms; more
    // than 299000 remaining shows the timer was just armed.
    Checkout c("IPCheckActive=1\n");
    c.startUp();
    EXPECT_TRUE(hasLine(c.engine(), "LOG: Next checkout in 300000 ms"));
    EXPECT_EQ(c.checkout->timer().interval().count(), 300000);
    EXPECT_GT(c.checkout->timer().remaining().count(), 299000);
}

// One fault case: the fault to give command, the run's expected lines, the resulting status code,
// the period the timer ends up armed with, and which timestamp must be set.
struct OutcomeRow {
    const char* name;
    const char* command; // the command given the fault
    SimFault fault;
    std::vector<std::string> lines; // from "Checking IP ..." on, without the "HTTP command: " lines
    IpStatusCode code;
    int period;
    // Pointer to a member of IpStatusView, applied with .* so each row can name lastError or
    // lastException.
    std::optional<WallTime> IpStatusView::*stamped;
};

TEST(IpCheckout, EachOutcomeHasItsLinesStatusAndPeriod) {
    const std::string checking = "LOG: Checking IP ...";
    const std::string publicIs = "LOG: Public IP is 127.0.0.1";
    const std::string updating = "LOG: Updating public IP ...";
    const std::string updateError = "LOG: Error when updating public IP";
    const std::string retry = "LOG: Next checkout in 300 ms";
    const std::string exception = "LOG: Next checkout in 350 ms";
    // Refusals, invalid answers and a mismatch are errors with the 300 ms retry; HTTP 500 and a
    // redirect are exceptions with the 350 ms wait; only the refused updateip logs a Result line.
    const OutcomeRow rows[] = {
        {"getip refused",
         "getip",
         SimFault::Refuse,
         {checking, "LOG: Error when querying public IP", retry, "LOG: "},
         IpStatusCode::Error,
         300,
         &IpStatusView::lastError},
        {"getip not valid",
         "getip",
         SimFault::Error,
         {checking, "LOG: Public IP not valid", retry, "LOG: "},
         IpStatusCode::Error,
         300,
         &IpStatusView::lastError},
        {"getip 500",
         "getip",
         SimFault::Status500,
         {checking, "ERR: Exception raised when checking IP: HTTP/1.1 500 Internal Server Error", exception,
          "LOG: "},
         IpStatusCode::Exception,
         350,
         &IpStatusView::lastException},
        {"getip redirect",
         "getip",
         SimFault::Redirect,
         {checking, "ERR: Exception raised when checking IP: HTTP/1.1 302 Found", exception, "LOG: "},
         IpStatusCode::Exception,
         350,
         &IpStatusView::lastException},
        {"updateip refused",
         "updateip",
         SimFault::Refuse,
         {checking, publicIs, updating, updateError, "SYS: Result: 100 :: Request refused", retry, "LOG: "},
         IpStatusCode::Error,
         300,
         &IpStatusView::lastError},
        {"updateip mismatch",
         "updateip",
         SimFault::Mismatch,
         {checking, publicIs, updating, updateError, retry, "LOG: "},
         IpStatusCode::Error,
         300,
         &IpStatusView::lastError},
        {"updateip not valid",
         "updateip",
         SimFault::Error,
         {checking, publicIs, updating, updateError, retry, "LOG: "},
         IpStatusCode::Error,
         300,
         &IpStatusView::lastError},
        {"updateip 500",
         "updateip",
         SimFault::Status500,
         {checking, publicIs, updating,
          "ERR: Exception raised when updating 'A' record: HTTP/1.1 500 Internal Server Error", exception,
          "LOG: "},
         IpStatusCode::Exception,
         350,
         &IpStatusView::lastException},
    };
    // Each row gets a fresh engine and simulator, so a fault set for one row never carries into
    // the next.
    for (const auto& row : rows) {
        Checkout c;
        c.env.sim().setFault(row.command, row.fault);
        c.startUp();
        EXPECT_EQ(c.runLines(), row.lines) << row.name;
        c.expectStatus(row.code, row.name);
        EXPECT_TRUE((c.status().*row.stamped).has_value()) << row.name;
        // No row reaches a successful update, so lastUpdate stays empty in every case.
        EXPECT_FALSE(c.status().lastUpdate.has_value()) << row.name;
        EXPECT_TRUE(c.checkout->timer().isEnabled()) << row.name;
        EXPECT_EQ(c.checkout->timer().interval().count(), row.period) << row.name;
    }
}

// With the server unreachable, the run is the usual four lines, and the system's error text must
// fit on one line.
TEST(IpCheckout, UnreachableServerIsAnExceptionOnOneLine) {
    Checkout c("IPServer=http://127.0.0.1:1\nIPCheckActive=1\n" + shortPeriods);
    c.startUp();
    const auto lines = c.runLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[1].starts_with("ERR: Exception raised when checking IP: ")) << lines[1];
    EXPECT_EQ(lines[1].find('\n'), std::string::npos);
    EXPECT_EQ(lines[2], "LOG: Next checkout in 350 ms");
    c.expectStatus(IpStatusCode::Exception, "unreachable");
    // No address was learned, so the worker's public address stays empty.
    EXPECT_TRUE(c.engine().workerSnapshot()->publicAddress.empty());
}

// After a refused updateip, the retry's getip returns the same address; the run counts it as
// unchanged, sends no updateip and shows Updated.
TEST(IpCheckout, RefusedUpdateIsNotSentAgainOnTheRetry) {
    Checkout c;
    c.env.sim().setFault("updateip", SimFault::Refuse);
    c.startUp();
    c.expectStatus(IpStatusCode::Error, "refused update");
    // Waits for the second run's start and for its closing empty line, which is the second "LOG:
    // ".
    ASSERT_TRUE(spinUntil([&] { return c.count("LOG: Checking IP ...") == 2 && c.count("LOG: ") >= 2; }));
    EXPECT_TRUE(hasLine(c.engine(), "LOG: Public IP 127.0.0.1 remains unchanged"));
    c.expectStatus(IpStatusCode::Updated, "retry");
    EXPECT_EQ(c.env.sim().journal(), (std::vector<std::string>{"getip", "updateip", "getip"}));
}

TEST(IpCheckout, HangingServerHitsTheTimeOutAndTheCycleGoesOn) {
    // With IPServerTimeout=1 and a hanging getip, the request times out, the run ends as an
    // exception, and the timer is armed again with 350 ms.
    Checkout c("IPServerTimeout=1\nIPCheckActive=1\n" + shortPeriods);
    c.env.sim().setFault("getip", SimFault::Hang);
    c.startUp();
    const auto lines = c.runLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[1].starts_with("ERR: Exception raised when checking IP: Operation timed out"))
        << lines[1];
    EXPECT_EQ(lines[2], "LOG: Next checkout in 350 ms");
    EXPECT_TRUE(c.checkout->timer().isEnabled());
}

// A close requested while getip hangs must cut the request short, end the run with no error and no
// re-arm, and shut the engine down only from the event loop.
TEST(IpCheckout, ShutDownDuringAHangingRequestEndsTheRunSilently) {
    Checkout c;
    c.env.sim().setFault("getip", SimFault::Hang);
    bool busyDuringWait = false;
    // Fires during startUp's hanging request; that it runs at all shows the request's wait keeps
    // handling events.
    QTimer::singleShot(200, [&] {
        busyDuringWait = c.checkout->ipRequestBusy();
        c.engine().requestClose();
    });
    QElapsedTimer elapsed;
    elapsed.start();
    c.startUp();
    EXPECT_LT(elapsed.elapsed(), 3000) << "the default time-out is 60 s: the cut ended it";
    EXPECT_TRUE(busyDuringWait);
    EXPECT_FALSE(c.engine().hasShutDown()) << "never inside the command's caller";
    EXPECT_TRUE(spinUntil([&] { return c.engine().hasShutDown(); })) << "from the event loop, once it runs";
    EXPECT_FALSE(c.checkout->timer().isEnabled());
    for (const auto& line : logLines(c.engine())) {
        EXPECT_FALSE(line.starts_with("ERR: ")) << line;
        EXPECT_FALSE(line.starts_with("LOG: Next checkout")) << line;
    }
    // Half a second is longer than the 300, 350 and 400 ms periods, so a re-armed timer would have
    // started another run by now.
    spinFor(500);
    EXPECT_EQ(c.count("LOG: Checking IP ..."), 1u) << "nothing re-armed";
}

// Calling onCheckoutTimer while getip hangs must return without a second getip or a second
// Checking line.
TEST(IpCheckout, CheckNowDuringARequestDoesNotStartASecondRun) {
    Checkout c("IPServerTimeout=1\nIPCheckActive=1\n" + shortPeriods);
    c.env.sim().setFault("getip", SimFault::Hang);
    bool busyDuringWait = false;
    QTimer::singleShot(200, [&] {
        busyDuringWait = c.checkout->ipRequestBusy();
        c.checkout->onCheckoutTimer();
    });
    c.startUp();
    EXPECT_TRUE(busyDuringWait);
    EXPECT_EQ(c.env.sim().journal(), std::vector<std::string>{"getip"});
    EXPECT_EQ(c.count("LOG: Checking IP ..."), 1u);
}

TEST(IpCheckout, RearmKeepsAnUnchangedCountdownAndRestartsAChangedOne) {
    // Periods of seconds keep the timer from firing during the test's short spins, so only the
    // explicit calls run checks.
    Checkout c("IPCheckActive=1\nIPCheckPeriod=3000\nIPCheckRetryPeriod=2000\nIPCheckUpdatePeriod=5000\n");
    c.startUp();
    c.checkout->onCheckoutTimer(); // "Check now": unchanged, armed with IPCheckPeriod
    ASSERT_EQ(c.checkout->timer().interval().count(), 3000);
    spinFor(400);
    c.engine().applySettings(ApplyFlag::RearmIpCheckout);
    // After 400 ms of 3000, less than 2700 must remain, which shows the countdown was not
    // restarted.
    EXPECT_LT(c.checkout->timer().remaining().count(), 2700) << "same interval: the countdown runs on";

    c.env.sim().setFault("getip", SimFault::Refuse);
    c.checkout->onCheckoutTimer();
    ASSERT_EQ(c.checkout->timer().interval().count(), 2000) << "retry period after an error";
    spinFor(300);
    // The timer holds the 2000 retry, but re-arming uses IPCheckPeriod, 3000, and the changed
    // interval restarts the countdown.
    c.engine().applySettings(ApplyFlag::RearmIpCheckout);
    EXPECT_EQ(c.checkout->timer().interval().count(), 3000);
    EXPECT_GT(c.checkout->timer().remaining().count(), 2800) << "a changed interval restarts the wait";

    spinFor(300);
    test::EngineSettingsEditor::edit(c.engine(),
                                     [&](EngineSettings& settings) { settings.ipCheck.period = 4000; });
    // Changing the period to 4000 and re-arming restarts the wait at 4000.
    c.engine().applySettings(ApplyFlag::RearmIpCheckout);
    EXPECT_GT(c.checkout->timer().remaining().count(), 3800);
    // Four commands: getip and updateip at start-up, then one getip for each of the two "Check
    // now" calls.
    EXPECT_EQ(c.env.sim().journal().size(), 4u) << "re-arming a running timer runs no check";
}

// A check that gets no answer may not have delivered its key: the next one sends the same key again,
// so the key the central server's links carry stays current or previous however long it is away.
TEST(IpCheckout, KeysAreRenewedOnlyAfterACheckTheCentralServerAnswered) {
    Checkout c;
    c.startUp();
    const std::string delivered = c.engine().accessKeys().get().current;
    c.env.sim().setFault("getip", SimFault::Status500);
    // A 500 reply is no answer, so after each of the three runs the delivered key must still be
    // current or previous.
    for (int run = 0; run < 3; ++run) {
        c.checkout->onCheckoutTimer();
        const auto keys = c.engine().accessKeys().get();
        EXPECT_TRUE(keys.current == delivered || keys.previous == delivered) << "failed run " << run;
    }
    // A refusal is an answer, so the key sent in this run counts as delivered, and the next run
    // renews from it.
    c.env.sim().setFault("getip", SimFault::Refuse);
    c.checkout->onCheckoutTimer();
    const std::string answered = c.engine().accessKeys().get().current;
    c.checkout->onCheckoutTimer();
    EXPECT_EQ(c.engine().accessKeys().get().previous, answered) << "an answer, even a refusal, renews";
    EXPECT_NE(c.engine().accessKeys().get().current, answered);
}

TEST(IpCheckout, SwitchingOffShowsUnknownAndCheckNowKeepsChecking) {
    Checkout c;
    c.startUp();
    test::EngineSettingsEditor::edit(c.engine(),
                                     [&](EngineSettings& settings) { settings.ipCheck.active = false; });
    // Switching off stops the timer and shows Unknown, drawn with the Checking picture and colour.
    c.engine().applySettings(ApplyFlag::RearmIpCheckout);
    EXPECT_FALSE(c.checkout->timer().isEnabled());
    EXPECT_EQ(c.status().code, IpStatusCode::Unknown);
    EXPECT_EQ(c.status().caption, c.text("svb_UNKNOWN"));
    EXPECT_EQ(c.engine().state().panel(3), c.text("svb_IPstatusUnknown"));
    EXPECT_EQ(c.status().pictureIndex, ipStatusLook(IpStatusCode::Checking).pictureIndex);
    EXPECT_EQ(c.status().colour, ipStatusLook(IpStatusCode::Checking).colour);

    c.checkout->onCheckoutTimer(); // "Check now" while off
    // This run arms the timer even though checks are off, so the timer alone brings the third run.
    EXPECT_TRUE(c.checkout->timer().isEnabled()) << "a run always ends armed";
    ASSERT_TRUE(spinUntil([&] { return c.count("LOG: Checking IP ...") == 3; }));

    c.engine().applySettings(ApplyFlag::RearmIpCheckout); // still off: the running timer stops
    EXPECT_FALSE(c.checkout->timer().isEnabled());
    const std::size_t checks = c.count("LOG: Checking IP ...");
    test::EngineSettingsEditor::edit(c.engine(),
                                     [&](EngineSettings& settings) { settings.ipCheck.active = true; });
    // Switching back on runs one check inside applySettings itself, as the count taken right after
    // the call shows.
    c.engine().applySettings(ApplyFlag::RearmIpCheckout);
    EXPECT_EQ(c.count("LOG: Checking IP ..."), checks + 1) << "switching on runs a check at once";
    c.expectStatus(IpStatusCode::Updated, "switched on");
}

TEST(IpCheckout, OffAtStartShowsUnknownAndRunsNothing) {
    // With checks off from the start nothing is sent, and the status is Unknown rather than
    // Checking.
    Checkout c("IPCheckActive=0\n");
    c.startUp();
    EXPECT_FALSE(c.checkout->timer().isEnabled());
    EXPECT_EQ(c.status().code, IpStatusCode::Unknown) << "no check is coming: not CHECKING";
    EXPECT_EQ(c.status().caption, c.text("svb_UNKNOWN"));
    EXPECT_EQ(c.engine().state().panel(3), c.text("svb_IPstatusUnknown"));
    EXPECT_TRUE(c.env.sim().journal().empty());
    EXPECT_EQ(c.count("LOG: Checking IP ..."), 0u);
}

} // namespace
} // namespace sentrovel
