// The local accounts in the engine's life cycle: the default account at start,
// the load, and the save that applySettings runs.
#include "accounts/LocalAccounts.h"
#include "core/Engine.h"
#include "core/HeadlessShell.h"
#include "support/QtApp.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

// Each test gets its own temporary folder and a headless shell, and start() builds a fresh engine
// around them.
class LocalAccountsStartUp : public ::testing::Test {
protected:
    // The Qt application must exist before any engine is made. WebUser and WebPassword in
    // Installation.ini become the default account, "viewer" with password "pw=1". The '=' in that
    // password shows that a value keeps everything after the first '='.
    LocalAccountsStartUp() {
        test::qtApp();
        writeFile(data() / "Installation.ini",
                  "[Installation]\nInstallationId=I1\nCustomerId=C1\nCustomerKey=K1\n"
                  "WebUser=viewer\nWebPassword=pw=1\nHostId=H1\n");
    }
    fs::path data() const { return folder.path() / "data/"; }
    fs::path ini() const { return data() / "Engine.ini"; }

    // A fresh engine with only the local accounts plugged in, as after a program start.
    LocalAccounts& start() {
        // Each call replaces engine and accounts, so a reference returned by an earlier call
        // points at a destroyed object. The engine must exist first because the accounts read its
        // engineIni(). The services are set before startUp, since start-up is what loads the
        // section and fills in the default account.
        EngineOptions options;
        options.folders = chooseAppFolders(folder.path() / "app/", data());
        engine = std::make_unique<Engine>(options, shell);
        accounts = std::make_unique<LocalAccounts>(engine->engineIni());
        EngineServices services;
        services.localAccounts = accounts.get();
        engine->setServices(services);
        EXPECT_TRUE(engine->startUp());
        return *accounts;
    }
    // Flattens each entry to "name=password" in list order, so one vector comparison checks names,
    // passwords and order together; viewer with "pw=1" becomes "viewer=pw=1".
    static std::vector<std::string> names(const LocalAccounts& accounts) {
        std::vector<std::string> list;
        for (const auto& entry : accounts.entries())
            list.push_back(entry.name + "=" + entry.password);
        return list;
    }

    // Members are destroyed in reverse order: accounts first, then the engine, which is gone
    // before the shell it was built on and before the folder that holds its files.
    test::TempFolder folder;
    HeadlessShell shell;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<LocalAccounts> accounts;
};

// Three inputs get the default account: an empty file, a header with nothing under it after
// another section, and a header holding only a comment. Streaming engineIni names the failing
// case.
TEST_F(LocalAccountsStartUp, AnAbsentOrEmptySectionGetsTheDefaultAccount) {
    for (const std::string engineIni :
         {"", "[HTTP]\nAuthMode=1\n[Accounts]\n", "[Accounts]\n; a comment\n"}) {
        writeFile(ini(), engineIni);
        const LocalAccounts& loaded = start();
        EXPECT_EQ(names(loaded), std::vector<std::string>{"viewer=pw=1"}) << engineIni;
        EXPECT_TRUE(loaded.checkLocalAccount("viewer", "pw=1"));
        EXPECT_EQ(ProfileFile(ini()).readString("Accounts", "viewer"), "pw=1");
    }
}

// The names come back in file order, neither sorted nor changed in case. The unrelated [General]
// value survives the rewrite.
TEST_F(LocalAccountsStartUp, EveryStartRewritesTheSectionInListOrder) {
    writeFile(ini(), "[Accounts]\nzed=1\nalice=2\nBob=3\n[General]\nLeft=5\n");
    EXPECT_EQ(names(start()), (std::vector<std::string>{"zed=1", "alice=2", "Bob=3"}));
    const std::string text = readFile(ini());
    EXPECT_LT(text.find("zed=1"), text.find("alice=2"));
    EXPECT_LT(text.find("alice=2"), text.find("Bob=3"));
    EXPECT_EQ(text.find("viewer"), std::string::npos) << "the default account only fills an empty section";
    EXPECT_EQ(ProfileFile(ini()).readInteger("General", "Left", 0), 5);
}

// A name starting with '#' is an account and not a comment, while the ';' line adds no entry. It
// is checked three times: after the load, after a save through applySettings, and after a restart.
TEST_F(LocalAccountsStartUp, AHashNameIsAnAccountThatSurvivesEveryRewrite) {
    writeFile(ini(), "[Accounts]\n; kept for the night shift\n#bob=pw\nann=1\n");
    LocalAccounts& first = start();
    EXPECT_EQ(names(first), (std::vector<std::string>{"#bob=pw", "ann=1"}));
    EXPECT_TRUE(first.checkLocalAccount("#bob", "pw"));
    engine->applySettings(ApplyFlag::SaveLocalAccounts);
    EXPECT_EQ(ProfileFile(ini()).readString("Accounts", "#bob"), "pw") << "after a save";
    EXPECT_TRUE(start().checkLocalAccount("#bob", "pw")) << "after a restart";
}

// A WebUser of "a=b" cannot be a key, because its '=' would split it, so no [Accounts] section is
// written. Start-up goes on, keeps [General], and records the reason in the memo.
TEST_F(LocalAccountsStartUp, ADefaultAccountTheFileCannotHoldIsNotWritten) {
    writeFile(data() / "Installation.ini",
              "[Installation]\nInstallationId=I1\nCustomerId=C1\nCustomerKey=K1\n"
              "WebUser=a=b\nWebPassword=pw\nHostId=H1\n");
    writeFile(ini(), "[General]\nLeft=5\n");
    start();
    EXPECT_FALSE(ProfileFile(ini()).hasKeys("Accounts"));
    EXPECT_EQ(ProfileFile(ini()).readInteger("General", "Left", 0), 5);
    const auto& memo = engine->state().memoLines();
    EXPECT_TRUE(std::any_of(memo.begin(), memo.end(), [](const std::string& line) {
        return line.find("ERR: Default account not written: A key cannot contain \"=\"") != std::string::npos;
    }));
}

// The empty list takes effect for lookups at once, and its save removes the section. The start
// after that sees an empty section and writes the default again.
TEST_F(LocalAccountsStartUp, DeletingEveryAccountRemovesTheSectionUntilTheNextStart) {
    LocalAccounts& running = start();
    running.setEntries({});
    engine->applySettings(ApplyFlag::SaveLocalAccounts);
    EXPECT_FALSE(ProfileFile(ini()).hasKeys("Accounts"));
    EXPECT_FALSE(running.checkLocalAccount("viewer", "pw=1"));

    EXPECT_EQ(names(start()), std::vector<std::string>{"viewer=pw=1"});
}

// setEntries changes what lookups see before anything is saved. loadLocalAccounts throws the
// unsaved edit away by reading the file again. After a save the new account follows the default in
// list order.
TEST_F(LocalAccountsStartUp, AnEditIsCheckedAtOnceAndCancelReadsTheFileAgain) {
    LocalAccounts& running = start();
    auto edited = running.entries();
    edited.push_back({"guard", "night"});
    running.setEntries(edited);
    EXPECT_TRUE(running.checkLocalAccount("guard", "night")) << "before Accept";
    running.loadLocalAccounts(); // Cancel
    EXPECT_FALSE(running.checkLocalAccount("guard", "night"));

    running.setEntries(edited);
    engine->applySettings(ApplyFlag::SaveLocalAccounts); // Accept
    EXPECT_EQ(names(start()), (std::vector<std::string>{"viewer=pw=1", "guard=night"}));
}

} // namespace
} // namespace sentrovel
