// A local account read from Engine.ini by the real program logs in through the
// web server, and keeps doing so after the start's rewrite of [Accounts] and a restart.
#include "base/ProfileFile.h"
#include "support/SimProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;
using test::basicHeader;
using test::EngineProcess;
using test::httpGet;
using test::waitFor;
using test::writeFile;

// Each test gets its own temporary sandbox holding the runtime folder and an Installation.ini with
// the web account viewer:pw. It also gets a port picked when the fixture is built, which run 2 of
// the test replaces.
class LocalAccountLogin : public ::testing::Test {
protected:
    // Installation.ini is written before any test writes Engine.ini. Its WebUser/WebPassword pair
    // is what the test expects refused once [Accounts] holds an entry.
    LocalAccountLogin() {
        fs::create_directories(sandbox.path() / "runtime");
        writeFile(data() / "Installation.ini",
                  "[Installation]\nInstallationId=I1\nCustomerId=C1\nCustomerKey=K1\n"
                  "WebUser=viewer\nWebPassword=pw\nHostId=H1\n");
    }
    // Profile folder below the xdg folder handed to the engine; both ini files and the rewritten
    // Engine.ini live here.
    fs::path data() const { return sandbox.path() / "xdg/Morvena"; }
    // Starts the binary, then waits until the port accepts connections. EXPECT is used rather than
    // ASSERT because gtest's fatal assertions need a function returning void.
    std::unique_ptr<EngineProcess> launch() {
        auto engine = std::make_unique<EngineProcess>(EngineProcess::Options{SENTROVEL_BINARY,
                                                                             sandbox.path() / "xdg",
                                                                             sandbox.path() / "runtime",
                                                                             {"--message-poll-ms", "100"},
                                                                             {}});
        EXPECT_TRUE(waitFor([this] { return test::accepts(port); }));
        return engine;
    }
    // Status of GET /index.html sent with a Basic header built from "user:password".
    int loginStatus(const std::string& userColonPassword) {
        return httpGet(port, "/index.html", basicHeader(userColonPassword)).status;
    }

    test::TempFolder sandbox;
    unsigned short port = test::freePort();
};

TEST_F(LocalAccountLogin, AnAccountNamedWithAHashLogsInBeforeAndAfterARestart) {
    // AuthMode=1 asks for a login, and the IP check is off. [Accounts] holds one entry whose key
    // starts with '#', and the test checks it counts as an account.
    writeFile(data() / "Engine.ini",
              "[HTTP]\nHTTPServerPort=" + std::to_string(port) +
                  "\nAuthMode=1\n[IPCheck]\nIPCheckActive=0\nIPServer=http://127.0.0.1:9\n"
                  "[Accounts]\n#bob=night shift\n");
    // Run 1 reads the hand-written file; run 2 reads the file as run 1's start rewrote it.
    for (int run = 1; run <= 2; ++run) {
        if (run == 2) {
            // A port of its own for the restart: the one just let go may be handed to another test meanwhile.
            port = test::freePort();
            // Only HTTPServerPort is edited, so [Accounts] stays exactly as the engine left it.
            ProfileFile(data() / "Engine.ini").edit().writeInteger("HTTP", "HTTPServerPort", port).commit();
        }
        auto engine = launch();
        EXPECT_EQ(loginStatus("#bob:night shift"), 200) << "run " << run;
        EXPECT_EQ(loginStatus("#bob:wrong"), 401) << "run " << run;
        // Installation.ini's account is refused because [Accounts] has an entry.
        EXPECT_EQ(loginStatus("viewer:pw"), 401) << "the section was not empty: no default account";
        // The program is stopped and must exit with 0 before the file is read back, so the check
        // sees what the program left behind.
        engine->signal(SIGTERM);
        ASSERT_EQ(engine->waitForExit(), 0);
        EXPECT_EQ(ProfileFile(data() / "Engine.ini").readString("Accounts", "#bob"), "night shift")
            << "after the start's rewrite of [Accounts], run " << run;
    }
}

} // namespace
} // namespace sentrovel
