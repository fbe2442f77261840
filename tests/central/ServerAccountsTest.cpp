/*
 * Drives ServerAccounts inside a real engine whose IPServer is the simulator, and checks which
 * commands reach the server, in what order, and what the two lists hold afterwards.
 * lastServerUsers is the list last confirmed by the server, and workingCopy is the editable list;
 * applyServerUsers sends the differences between them, and discardEdits copies the confirmed list
 * back. The simulator's journal records every command it receives, and the log memo records what
 * the engine reports. Some tests point the engine at a RawHttpPeer to serve a chosen raw reply, or
 * set simulator faults to make commands hang or fail.
 */
#include "central/ServerAccounts.h"

#include "EngineWithSim.h"
#include "RawHttpPeer.h"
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

class ServerAccountsTest : public ::testing::Test {
protected:
    // The simulator starts with these accounts for the engine's installation.
    void startWith(const std::vector<sim::SimAccount>& onServer) {
        // The accounts are seeded under INST-1, the InstallationId that EngineWithSim writes,
        // before the engine starts, so the getusers at start-up already reads them.
        env.sim().store().update("INST-1", [&](sim::Installation& installation) {
            installation.accounts = onServer;
            return 0;
        });
        // Only the ServerAccounts service is given to the engine; the other slots stay null.
        env.create([this](Engine& engine) {
            accounts = std::make_unique<ServerAccounts>(engine);
            return EngineServices{nullptr, nullptr, accounts.get(), nullptr, nullptr};
        });
        ASSERT_TRUE(env.startUp());
        // Marks the journal after start-up, so journalSinceStart leaves out the start-up getusers.
        journalStart = env.sim().journal().size();
    }
    std::vector<std::string> journalSinceStart() {
        const auto all = env.sim().journal();
        return {all.begin() + static_cast<long>(journalStart), all.end()};
    }
    std::vector<sim::SimAccount> simAccounts() { return env.sim().store().find("INST-1")->accounts; }

    test::EngineWithSim env;
    std::unique_ptr<ServerAccounts> accounts;
    std::size_t journalStart = 0;
};

// Turns accounts into "name=password" strings so a failing comparison prints readably.
std::vector<std::string> namesOf(const std::vector<sim::SimAccount>& list) {
    std::vector<std::string> names;
    for (const auto& account : list)
        names.push_back(account.name + "=" + account.password);
    return names;
}

TEST_F(ServerAccountsTest, StartUpLoadsTheListOnce) {
    startWith({{"ann", "a1"}, {"bob", "b1"}});
    const ServerAccountList expected{{"ann", "a1"}, {"bob", "b1"}};
    EXPECT_EQ(accounts->lastServerUsers(), expected);
    EXPECT_EQ(accounts->workingCopy(), expected);
    // The whole journal, start-up included, holds a single getusers.
    EXPECT_EQ(env.sim().journal(), std::vector<std::string>{"getusers"});
    const auto lines = logLines(env.engine());
    const auto first = std::find(lines.begin(), lines.end(), "LOG: Loading server web users ...");
    ASSERT_NE(first, lines.end());
    // The logged command URL hides the customer key as "<hidden>"; the check assumes the command
    // and result lines come right after the loading line.
    EXPECT_TRUE(
        first[1].starts_with("SYS: HTTP command: " + env.sim().url() +
                             "/trk-update.php?license=INST-1&customer=C1&key=<hidden>&command=getusers"));
    EXPECT_EQ(first[2], "LOG: Server web users retrieved successfully");
}

TEST_F(ServerAccountsTest, LoadRepliesDecideWhatTheListsHold) {
    startWith({{"ann", "a1"}});
    struct Row {
        std::string body;
        bool success;
        ServerAccountList lists; // both lists after the load
        std::string lastLine;
    };
    const ServerAccountList before{{"ann", "a1"}};
    const Row rows[] = {
        {"203 :: <Name>x</Name><Pass>1</Pass> <Name>y</Name><Pass>2</Pass>",
         true,
         {{"x", "1"}, {"y", "2"}},
         "LOG: Server web users retrieved successfully"},
        {"<Name>x</Name><Pass>1</Pass>", false, before, "LOG: Error when retrieving server web users"},
        {"203 :: none", false, {}, "ERR: No server web user found or error when retrieving"},
    };
    // Each row is served by its own peer with blank lines around the body. A body without the "203
    // ::" mark fails and leaves both lists as they were, "203 :: none" fails yet empties both, and
    // a good list replaces both.
    for (const auto& row : rows) {
        accounts->workingCopy() = before;
        accounts->applyServerUsers(); // nothing changed: no command, the base stays "before"
        test::RawHttpPeer peer("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n\r\n" + row.body + "\r\n");
        test::EngineSettingsEditor::edit(env.engine(),
                                         [&](EngineSettings& settings) { settings.ipServer = peer.url(); });
        EXPECT_EQ(accounts->load(), row.success) << row.body;
        EXPECT_EQ(accounts->workingCopy(), row.lists) << row.body;
        EXPECT_EQ(accounts->lastServerUsers(), row.lists) << row.body;
        EXPECT_EQ(logLines(env.engine()).back(), row.lastLine);
        // Restore the base for the next row.
        test::EngineSettingsEditor::edit(
            env.engine(), [&](EngineSettings& settings) { settings.ipServer = env.sim().url(); });
        // Points the engine back at the simulator and reloads ann, so the next row starts from the
        // same state.
        ASSERT_TRUE(accounts->load());
    }
}

TEST_F(ServerAccountsTest, TestSaysWhetherANameIsFree) {
    startWith({{"ann", "a1"}});
    EXPECT_TRUE(accounts->test("zoe"));
    EXPECT_EQ(logLines(env.engine()).back(), "LOG: User name available");
    EXPECT_FALSE(accounts->test("ann"));
    EXPECT_EQ(logLines(env.engine()).back(), "LOG: User name already registered");

    test::RawHttpPeer twoColons("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n207 :: free");
    test::EngineSettingsEditor::edit(env.engine(),
                                     [&](EngineSettings& settings) { settings.ipServer = twoColons.url(); });
    // The peer answers "207 :: free", which still holds "207 :", so the name counts as free.
    EXPECT_TRUE(accounts->test("zoe")) << "\"207 ::\" still holds \"207 :\"";

    test::EngineSettingsEditor::edit(
        env.engine(), [&](EngineSettings& settings) { settings.ipServer = "http://127.0.0.1:1"; });
    // Port 1 on loopback has no listener, so the command fails and test gives false.
    EXPECT_FALSE(accounts->test("zoe")) << "an unreachable server means the name is not available";
    EXPECT_TRUE(
        logLines(env.engine()).back().starts_with("ERR: Exception raised when loading server web users: "));
}

// carl is added before ann is removed, yet the journal must show the delete first. A fully
// successful apply returns no warnings and sends no getusers. The confirmed list then takes the
// working copy's order (carl, bob), while the simulator keeps its own order (bob, carl).
TEST_F(ServerAccountsTest, AcceptSendsDeletesBeforeAddsWhateverTheOrderOfEdits) {
    startWith({{"ann", "a1"}, {"bob", "b1"}});
    auto& rows = accounts->workingCopy();
    rows.insert(rows.begin(), {"carl", "c1"}); // added first, then ann removed
    rows.erase(std::find(rows.begin(), rows.end(), ServerAccount{"ann", "a1"}));
    EXPECT_TRUE(accounts->applyServerUsers().empty());
    EXPECT_EQ(journalSinceStart(),
              (std::vector<std::string>{"deluser name=ann", "adduser name=carl pass=c1"}))
        << "no Load after a fully successful Accept";
    const ServerAccountList expected{{"carl", "c1"}, {"bob", "b1"}};
    EXPECT_EQ(accounts->lastServerUsers(), expected);
    EXPECT_EQ(namesOf(simAccounts()), (std::vector<std::string>{"bob=b1", "carl=c1"}));
    EXPECT_TRUE(hasLine(env.engine(), "LOG: Deleting server web user ..."));
    EXPECT_TRUE(hasLine(env.engine(), "LOG: User deleted successfully"));
    EXPECT_TRUE(hasLine(env.engine(), "LOG: Adding server web user ..."));
    EXPECT_TRUE(hasLine(env.engine(), "LOG: User added successfully"));
}

// A name kept with a new password is sent as one edituser, not as a delete and an add.
TEST_F(ServerAccountsTest, AChangedPasswordIsOneEdit) {
    startWith({{"ann", "a1"}, {"bob", "b1"}});
    accounts->workingCopy()[1].password = "b2";
    accounts->applyServerUsers();
    EXPECT_EQ(journalSinceStart(), std::vector<std::string>{"edituser name=bob pass=b2"});
    EXPECT_TRUE(hasLine(env.engine(), "LOG: Editing server web user ..."));
    EXPECT_TRUE(hasLine(env.engine(), "LOG: User edited successfully"));
    EXPECT_EQ(namesOf(simAccounts()), (std::vector<std::string>{"ann=a1", "bob=b2"}));
}

// discardEdits puts the confirmed list back, so the following apply finds no difference and sends
// nothing.
TEST_F(ServerAccountsTest, CancelPutsTheConfirmedListBackWithoutACommand) {
    startWith({{"ann", "a1"}});
    accounts->workingCopy() = {{"zed", "z"}};
    accounts->discardEdits();
    EXPECT_EQ(accounts->workingCopy(), (ServerAccountList{{"ann", "a1"}}));
    accounts->applyServerUsers();
    EXPECT_TRUE(journalSinceStart().empty()) << "nothing differs, nothing is sent";
}

// Both adds carry the first password d1. The simulator refuses the second because names are
// unique, so there is one add warning and one getusers, and the reloaded list holds dave with d1
// only once.
TEST_F(ServerAccountsTest, DuplicateNewNamesSendTwoAddsWithTheFirstPasswordThenOneLoad) {
    startWith({{"ann", "a1"}});
    accounts->workingCopy().push_back({"dave", "d1"});
    accounts->workingCopy().push_back({"dave", "d2"});
    const auto warnings = accounts->applyServerUsers();
    EXPECT_EQ(journalSinceStart(), (std::vector<std::string>{"adduser name=dave pass=d1",
                                                             "adduser name=dave pass=d1", "getusers"}));
    EXPECT_EQ(warnings, std::vector<std::string>{"svb_ErrorAdd"});
    EXPECT_TRUE(hasLine(env.engine(), "LOG: Error when adding user"));
    const ServerAccountList reloaded{{"ann", "a1"}, {"dave", "d1"}};
    EXPECT_EQ(accounts->workingCopy(), reloaded);
    EXPECT_EQ(accounts->lastServerUsers(), reloaded);
}

// Each pass fails in its own way (refusal, HTTP 500, closed connection), yet every pass is still
// tried in the order delete, edit, add. Each gives one warning, and a single getusers follows.
// Since nothing was applied, the reload brings back the server's original list.
TEST_F(ServerAccountsTest, FailuresInEveryPassAreWarnedAndFollowedByExactlyOneLoad) {
    startWith({{"ann", "a1"}, {"bob", "b1"}});
    env.sim().setFault("deluser", SimFault::Refuse);
    env.sim().setFault("edituser", SimFault::Status500);
    env.sim().setFault("adduser", SimFault::Close);
    auto& rows = accounts->workingCopy();
    rows = {{"bob", "b2"}, {"carl", "c1"}};
    const auto warnings = accounts->applyServerUsers();
    EXPECT_EQ(journalSinceStart(), (std::vector<std::string>{"deluser name=ann", "edituser name=bob pass=b2",
                                                             "adduser name=carl pass=c1", "getusers"}));
    EXPECT_EQ(warnings, (std::vector<std::string>{"svb_ErrorDelete", "svb_ErrorEdit", "svb_ErrorAdd"}));
    EXPECT_TRUE(hasLine(env.engine(), "ERR: Exception raised when loading server web users: "
                                      "HTTP/1.1 500 Internal Server Error"));
    const ServerAccountList unchanged{{"ann", "a1"}, {"bob", "b1"}};
    EXPECT_EQ(accounts->workingCopy(), unchanged) << "the closing Load brings the server's list back";
    EXPECT_EQ(accounts->lastServerUsers(), unchanged);
}

// The CR LF in the name stops the adduser before it is sent, so the journal holds only the
// getusers that follows the failure.
TEST_F(ServerAccountsTest, ANameWithALineBreakIsRefusedAndNotSent) {
    startWith({{"ann", "a1"}});
    accounts->workingCopy().push_back({"eve\r\nX-Injected: 1", "p"});
    const auto warnings = accounts->applyServerUsers();
    EXPECT_EQ(journalSinceStart(), std::vector<std::string>{"getusers"});
    EXPECT_TRUE(hasLine(env.engine(),
                        "ERR: Exception raised when loading server web users: The command was not "
                        "sent: a name, password or setting in it holds a control character"));
    EXPECT_EQ(warnings, std::vector<std::string>{"svb_ErrorAdd"});
}

// While load waits on the hanging getusers, the timer calls test, which is refused without sending
// anything, and then lets getusers answer so that load succeeds.
TEST_F(ServerAccountsTest, ASecondCommandWhileOneWaitsIsRefused) {
    startWith({{"ann", "a1"}});
    env.sim().setFault("getusers", SimFault::Hang);
    bool secondResult = true;
    QTimer::singleShot(150, [&] {
        secondResult = accounts->test("zoe");
        env.sim().setFault("getusers", SimFault::None);
    });
    EXPECT_TRUE(accounts->load());
    EXPECT_FALSE(secondResult);
    EXPECT_TRUE(hasLine(env.engine(),
                        "ERR: Exception raised when loading server web users: Another server web users "
                        "command is in flight"));
    EXPECT_EQ(journalSinceStart(), std::vector<std::string>{"getusers"});
}

// The timer requests close while load waits on a hanging getusers. Load must then return false
// within three seconds and log no ERR line. Shut-down finishes only later on the event loop, and
// any load after that sends nothing.
TEST_F(ServerAccountsTest, ShutDownCutsACommandInFlightSilently) {
    startWith({{"ann", "a1"}});
    env.sim().setFault("getusers", SimFault::Hang);
    bool busyDuringWait = false;
    QTimer::singleShot(150, [&] {
        busyDuringWait = accounts->serverUsersBusy();
        env.engine().requestClose();
    });
    const std::size_t linesBefore = logLines(env.engine()).size();
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(accounts->load());
    EXPECT_LT(elapsed.elapsed(), 3000);
    EXPECT_TRUE(busyDuringWait);
    EXPECT_FALSE(accounts->serverUsersBusy());
    for (const auto& line : linesAfter(env.engine(), linesBefore))
        EXPECT_FALSE(line.starts_with("ERR:")) << line;
    EXPECT_FALSE(env.engine().hasShutDown()) << "never inside the command's caller";
    EXPECT_TRUE(test::spinUntil([&] { return hasLine(env.engine(), "LOG: Closing application"); }));
    EXPECT_FALSE(accounts->load()) << "nothing more is sent once shut-down began";
    EXPECT_EQ(journalSinceStart(), std::vector<std::string>{"getusers"});
}

} // namespace
} // namespace sentrovel
