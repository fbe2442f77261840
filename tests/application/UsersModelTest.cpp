/*
 * Tests UsersModel, the model behind a users dialog with a Server list held by the central server
 * simulator and a Local list saved under [Accounts] in Engine.ini. Adding a server account sends
 * only a testuser command; deletes, edits and adds go out on accept, in that order, and local
 * changes are written to the file. Cancel drops what is pending. Each call returns a UsersResult
 * with an outcome, warnings named by language constant and whether the dialog closes. The tests
 * check it against the journal of sent commands, the simulator's stored accounts and Engine.ini.
 */
#include "ApplicationWithSim.h"
#include "base/ProfileFile.h"
#include "central/RawHttpPeer.h"
#include "support/EngineSettingsEditor.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace sentrovel {
namespace {

using sim::SimFault;
using test::ApplicationWithSim;
using test::spinUntil;

// The users dialog over a real engine whose central server is the simulator.
class UsersModelTest : public ::testing::Test {
protected:
    // The simulator's accounts are set before the application starts, so the dialog's first load
    // already lists them.
    UsersModel& startWith(const std::vector<sim::SimAccount>& onServer) {
        env.serverAccounts(onServer);
        return env.start().users();
    }
    UsersModel& users() { return env.app().users(); }
    std::vector<UsersRow> serverRows() { return users().rows(UsersList::Server); }
    // Lists the accounts the simulator actually stores for installation "INST-1", as
    // name=password, so a test can tell stored accounts from rows only shown in the dialog.
    std::vector<std::string> simAccounts() {
        std::vector<std::string> accounts;
        const auto installation = env.sim().store().find("INST-1");
        for (const auto& account : installation->accounts)
            accounts.push_back(account.name + "=" + account.password);
        return accounts;
    }
    // Warnings are compared by language constant name, which does not depend on the language
    // loaded.
    std::vector<std::string> constants(const UsersResult& result) {
        std::vector<std::string> names;
        for (const auto& warning : result.warnings)
            names.push_back(warning.constant);
        return names;
    }

    ApplicationWithSim env;
};

// Eight stored accounts plus two added give ten rows; the third add is refused with svb_ErrorLimit
// before any command is sent, so pending rows count toward the limit.
TEST_F(UsersModelTest, TheLimitCountsAccountsAddedButNotYetAccepted) {
    startWith({{"a1", "p"},
               {"a2", "p"},
               {"a3", "p"},
               {"a4", "p"},
               {"a5", "p"},
               {"a6", "p"},
               {"a7", "p"},
               {"a8", "p"}});
    EXPECT_EQ(users().add("b1", "p").outcome, UsersOutcome::Done);
    EXPECT_EQ(users().add("b2", "p").outcome, UsersOutcome::Done);
    const UsersResult full = users().add("b3", "p");
    EXPECT_EQ(full.outcome, UsersOutcome::Warned);
    EXPECT_EQ(constants(full), std::vector<std::string>{"svb_ErrorLimit"});
    EXPECT_EQ(full.warnings[0].text, "The maximum number of user has been reached");
    EXPECT_EQ(serverRows().size(), 10u);
    EXPECT_EQ(env.journal(), (std::vector<std::string>{"testuser name=b1", "testuser name=b2"}))
        << "the third is refused before any command";
}

TEST_F(UsersModelTest, AddSendsOneTestAndNothingElseUntilAccept) {
    startWith({{"ann", "a1"}});
    EXPECT_EQ(users().add("zoe", "z1").outcome, UsersOutcome::Done);
    EXPECT_EQ(serverRows(), (std::vector<UsersRow>{{"ann", "a1"}, {"zoe", "z1"}}));
    EXPECT_EQ(env.journal(), std::vector<std::string>{"testuser name=zoe"});
    // The server stores nothing until accept.
    EXPECT_EQ(simAccounts(), std::vector<std::string>{"ann=a1"});

    // A name already taken is still tested on the server (the journal gets "testuser name=ann"),
    // and the reply gives svb_UserInUse.
    const UsersResult taken = users().add("ann", "x");
    EXPECT_EQ(constants(taken), std::vector<std::string>{"svb_UserInUse"});
    // A name or password that is blank after trimming is ignored without a command or a warning.
    EXPECT_EQ(users().add("  \t", "x").outcome, UsersOutcome::Ignored) << "blank once trimmed: no message";
    EXPECT_EQ(users().add("yves", " ").outcome, UsersOutcome::Ignored);
    EXPECT_EQ(env.journal(), (std::vector<std::string>{"testuser name=zoe", "testuser name=ann"}));

    const UsersResult accepted = users().accept();
    EXPECT_EQ(accepted.outcome, UsersOutcome::Done);
    EXPECT_TRUE(accepted.closeDialog);
    EXPECT_EQ(env.journal(), (std::vector<std::string>{"testuser name=zoe", "testuser name=ann",
                                                       "adduser name=zoe pass=z1"}));
    EXPECT_EQ(simAccounts(), (std::vector<std::string>{"ann=a1", "zoe=z1"}));
}

TEST_F(UsersModelTest, BlanksAroundANameAreStoredAndSent) {
    startWith({});
    // The simulator's HTTP library refuses a request line with blanks in it, as strict servers do:
    // a raw peer shows what the engine sends.
    test::RawHttpPeer peer(
        std::vector<std::string>{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n207 : free",
                                 "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n205 :: added"});
    test::EngineSettingsEditor::edit(env.engine(),
                                     [&](EngineSettings& settings) { settings.ipServer = peer.url(); });
    EXPECT_EQ(users().add(" ann ", " pw ").outcome, UsersOutcome::Done);
    EXPECT_EQ(serverRows(), (std::vector<UsersRow>{{" ann ", " pw "}}));
    EXPECT_EQ(users().accept().outcome, UsersOutcome::Done);
    const auto heads = peer.heads();
    ASSERT_EQ(heads.size(), 2u);
    // The blanks go into the request line as typed, unencoded: "name= ann " ends with the blank
    // before " HTTP/1.1".
    EXPECT_TRUE(heads[0].starts_with("GET /trk-update.php?license=INST-1&customer=C1&key=K1"
                                     "&command=testuser&name= ann  HTTP/1.1\r\n"))
        << heads[0];
    EXPECT_TRUE(heads[1].starts_with("GET /trk-update.php?license=INST-1&customer=C1&key=K1"
                                     "&command=adduser&name= ann &pass= pw  HTTP/1.1\r\n"))
        << heads[1];
}

TEST_F(UsersModelTest, AServerAccountKeepsItsNameAndItsNewPasswordIsOneEdit) {
    startWith({{"ann", "a1"}, {"bob", "b1"}});
    users().select(UsersList::Server, {0, 2});
    const auto form = users().editForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->name, "bob");
    EXPECT_EQ(form->password, "b1");
    // A server account's name cannot change, so edit("robert", "b2") changes only the password and
    // one edituser command goes out on accept.
    EXPECT_TRUE(form->nameReadOnly);
    EXPECT_EQ(users().edit("robert", "b2").outcome, UsersOutcome::Done);
    EXPECT_EQ(serverRows(), (std::vector<UsersRow>{{"ann", "a1"}, {"bob", "b2"}}));
    users().accept();
    EXPECT_EQ(env.journal(), std::vector<std::string>{"edituser name=bob pass=b2"});
}

TEST_F(UsersModelTest, ALocalAccountCanBeRenamedAndTheFileHoldsOnlyTheNewName) {
    startWith({});
    users().setActiveList(UsersList::Local);
    EXPECT_EQ(users().add("carol", "c1").outcome, UsersOutcome::Done);
    users().select(UsersList::Local, {0, 1});
    const auto form = users().editForm();
    ASSERT_TRUE(form);
    // "viewer" is a local account present at start; on accept its key is removed and "watcher" is
    // written.
    EXPECT_EQ(form->name, "viewer");
    EXPECT_FALSE(form->nameReadOnly);
    users().edit("watcher", "w1");
    EXPECT_EQ(users().rows(UsersList::Local), (std::vector<UsersRow>{{"watcher", "w1"}, {"carol", "c1"}}));
    EXPECT_EQ(users().accept().outcome, UsersOutcome::Done);
    const ProfileFile ini(env.data() / "Engine.ini");
    // The default "absent" comes back only if the "viewer" key is gone.
    EXPECT_EQ(ini.readString("Accounts", "viewer", "absent"), "absent");
    EXPECT_EQ(ini.readString("Accounts", "watcher"), "w1");
    EXPECT_EQ(ini.readString("Accounts", "carol"), "c1");
    EXPECT_TRUE(env.journal().empty()) << "the local tab sends nothing";
}

TEST_F(UsersModelTest, CancelAfterAServerDeleteBringsItBackWithoutACommand) {
    startWith({{"ann", "a1"}, {"bob", "b1"}});
    users().select(UsersList::Server, {1, 1});
    EXPECT_EQ(users().deleteSelected().outcome, UsersOutcome::Done);
    EXPECT_EQ(serverRows(), (std::vector<UsersRow>{{"bob", "b1"}}));
    const UsersResult cancelled = users().cancel();
    EXPECT_TRUE(cancelled.closeDialog);
    // Cancel restores the rows as they were loaded, and the delete is never sent.
    EXPECT_EQ(serverRows(), (std::vector<UsersRow>{{"ann", "a1"}, {"bob", "b1"}}));
    EXPECT_TRUE(env.journal().empty());
}

TEST_F(UsersModelTest, AcceptWithNoChangeSendsNothingAndRewritesTheSameAccounts) {
    startWith({{"ann", "a1"}});
    const std::string before = env.engineIniText();
    const UsersResult accepted = users().accept();
    EXPECT_EQ(accepted.outcome, UsersOutcome::Done);
    EXPECT_TRUE(env.journal().empty());
    // With nothing changed, the file is rewritten byte for byte the same.
    EXPECT_EQ(env.engineIniText(), before);
}

TEST_F(UsersModelTest, AnUnreachableServerWarnsPerChangeKeepsThemAndTheNextAcceptSendsThem) {
    startWith({{"ann", "a1"}, {"bob", "b1"}});
    ASSERT_EQ(users().add("carl", "c1").outcome, UsersOutcome::Done);
    users().select(UsersList::Server, {0, 1});
    ASSERT_EQ(users().deleteSelected().outcome, UsersOutcome::Done); // ann
    users().select(UsersList::Server, {0, 1});
    ASSERT_EQ(users().edit("bob", "b2").outcome, UsersOutcome::Done);
    const std::vector<UsersRow> pending{{"bob", "b2"}, {"carl", "c1"}};
    ASSERT_EQ(serverRows(), pending);

    const std::string server = env.engine().settings().ipServer;
    test::EngineSettingsEditor::edit(
        env.engine(), [&](EngineSettings& settings) { settings.ipServer = "http://127.0.0.1:9"; });
    const UsersResult failed = users().accept();
    // One warning per failed change, in the order deletes, edits, adds; the dialog still closes.
    EXPECT_EQ(constants(failed),
              (std::vector<std::string>{"svb_ErrorDelete", "svb_ErrorEdit", "svb_ErrorAdd"}));
    EXPECT_TRUE(failed.closeDialog);
    EXPECT_EQ(serverRows(), pending) << "the failed Load leaves the unsent changes";
    EXPECT_TRUE(test::logLines(env.engine())
                    .back()
                    .starts_with("ERR: Exception raised when loading server web users: "))
        << "the closing Load failed too";

    test::EngineSettingsEditor::edit(env.engine(),
                                     [&](EngineSettings& settings) { settings.ipServer = server; });
    const std::size_t before = env.journal().size();
    EXPECT_EQ(users().accept().outcome, UsersOutcome::Done);
    const auto journal = env.journal();
    // Only the commands sent after the first accept are compared: the delete, edit and add kept
    // from the failed attempt, in that order.
    EXPECT_EQ(std::vector<std::string>(journal.begin() + static_cast<long>(before), journal.end()),
              (std::vector<std::string>{"deluser name=ann", "edituser name=bob pass=b2",
                                        "adduser name=carl pass=c1"}));
    EXPECT_EQ(simAccounts(), (std::vector<std::string>{"bob=b2", "carl=c1"}));
}

TEST_F(UsersModelTest, ALocalAccountEngineIniCannotHoldIsNamedBeforeAnythingGoesOut) {
    startWith({{"ann", "a1"}});
    users().select(UsersList::Server, {0, 1});
    users().deleteSelected();
    users().setActiveList(UsersList::Local);
    // A local name containing "=" cannot be stored as an Engine.ini key, so accept refuses before
    // sending the server's pending delete or writing the file.
    users().add("x=y", "p");
    const std::string file = env.engineIniText();
    const UsersResult refused = users().accept();
    EXPECT_EQ(refused.outcome, UsersOutcome::Warned);
    EXPECT_FALSE(refused.closeDialog) << "the operator can put it right";
    ASSERT_EQ(refused.warnings.size(), 1u);
    EXPECT_NE(refused.warnings[0].text.find("x=y"), std::string::npos) << refused.warnings[0].text;
    EXPECT_TRUE(env.journal().empty()) << "the server's delete waits too";
    EXPECT_EQ(env.engineIniText(), file);
}

TEST_F(UsersModelTest, LocalNamesThatDifferOnlyInCaseAreRefusedBeforeAnythingGoesOut) {
    startWith({{"ann", "a1"}});
    users().select(UsersList::Server, {0, 1});
    users().deleteSelected();
    users().setActiveList(UsersList::Local);
    users().add("Carol", "c1");
    // The two local names differ only in case, and accept refuses them before anything is sent.
    users().add("carol", "c2");
    const UsersResult refused = users().accept();
    EXPECT_EQ(refused.outcome, UsersOutcome::Warned);
    EXPECT_FALSE(refused.closeDialog);
    ASSERT_EQ(refused.warnings.size(), 1u);
    EXPECT_NE(refused.warnings[0].text.find("differ only in case"), std::string::npos)
        << refused.warnings[0].text;
    EXPECT_TRUE(env.journal().empty())
        << "the server's delete is not sent while the local list cannot be saved";
}

TEST_F(UsersModelTest, EveryButtonIsInertWhileAServerCommandWaits) {
    startWith({{"ann", "a1"}});
    // getusers hangs, so the reload below waits in the event loop; the single-shot runs during
    // that wait.
    env.sim().setFault("getusers", SimFault::Hang);
    std::vector<UsersOutcome> meanwhile;
    bool busy = false;
    QTimer::singleShot(100, [&] {
        busy = users().busy();
        meanwhile = {users().add("zoe", "z").outcome,  users().deleteSelected().outcome,
                     users().edit("ann", "x").outcome, users().reload().outcome,
                     users().accept().outcome,         users().cancel().outcome};
        // The fault is cleared from inside the wait so the pending reload can finish.
        env.sim().setFault("getusers", SimFault::None);
    });
    EXPECT_EQ(users().reload().outcome, UsersOutcome::Done);
    EXPECT_TRUE(busy);
    EXPECT_EQ(meanwhile, std::vector<UsersOutcome>(6, UsersOutcome::Inert));
    EXPECT_EQ(env.journal(), std::vector<std::string>{"getusers"});
    EXPECT_EQ(serverRows(), (std::vector<UsersRow>{{"ann", "a1"}}));
}

TEST_F(UsersModelTest, AnAccountTheServerAcceptsJoinsTheListItWasTypedForThoughTheTabChangedMeanwhile) {
    startWith({{"ann", "a1"}});
    const std::vector<UsersRow> localBefore = users().rows(UsersList::Local);
    bool switchedWhileAsking = false;
    // A zero-delay timer fires while add waits for the testuser reply; busy() being true there
    // shows the tab changed during the wait.
    QTimer::singleShot(0, [&] {
        switchedWhileAsking = users().busy();
        users().setActiveList(UsersList::Local);
    });
    users().setActiveList(UsersList::Server);
    EXPECT_EQ(users().add("bob", "b1").outcome, UsersOutcome::Done);
    ASSERT_TRUE(switchedWhileAsking) << "the tab changed while the server was asked";
    EXPECT_EQ(serverRows(), (std::vector<UsersRow>{{"ann", "a1"}, {"bob", "b1"}}));
    // The account joins the Server list, the one active when it was typed, and the Local list is
    // unchanged.
    EXPECT_EQ(users().rows(UsersList::Local), localBefore);
}

TEST_F(UsersModelTest, ARealCloseDuringAcceptShutsDownOnlyOnceAcceptHasReturned) {
    startWith({{"ann", "a1"}});
    users().select(UsersList::Server, {0, 1});
    users().deleteSelected();
    users().add("bob", "b1");
    // deluser hangs, so the close requested after 100 ms arrives while accept is waiting on it.
    env.sim().setFault("deluser", SimFault::Hang);
    QTimer::singleShot(100, [&] { env.engine().requestClose(); });
    const UsersResult accepted = users().accept();
    EXPECT_TRUE(accepted.warnings.empty()) << "a command cut by the close is no news for the operator";
    EXPECT_FALSE(env.engine().hasShutDown()) << "not inside the dialog's button";
    // Only the add's testuser and the hanging deluser went out; the adduser is not sent after the
    // close began.
    EXPECT_EQ(env.journal(), (std::vector<std::string>{"testuser name=bob", "deluser name=ann"}))
        << "nothing more is sent once the close began";
    // The shutdown happens only once the loop runs again after accept has returned.
    EXPECT_TRUE(spinUntil([&] { return env.engine().hasShutDown(); }));
    EXPECT_NE(env.logFileText().find("LOG: Closing application"), std::string::npos);
}

} // namespace
} // namespace sentrovel
