/*
 * Runs the built program as a child process in a temporary sandbox and checks how it treats its
 * stored language setting. Each test puts language files beside the copied binary and calls
 * runWithStoredLanguage. That call writes Engine.ini with the stored id, starts the program and
 * waits for its start banner in the log, then sends an exit message and returns the log.
 * Afterwards storedLanguage reads back the id the program wrote at shut-down. The constructor
 * prepares the app and runtime folders and Installation.ini that each start relies on.
 */
#include "base/ProfileFile.h"
#include "support/EngineProcess.h"

#include <gtest/gtest.h>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;
using test::EngineProcess;
using test::readFile;
using test::waitFor;
using test::writeFile;

// The real program in a folder of its own with language files beside it, its
// web server and IP checkout off: the scan of its folder, the start-up choice
// and the language written at shut-down.
class ProgramLanguageTest : public ::testing::Test {
protected:
    ProgramLanguageTest() {
        fs::create_directories(app());
        fs::create_directories(sandbox.path() / "runtime");
        // The binary is copied rather than run in place, so the folder it scans beside itself
        // holds only the .lng files a test puts there.
        fs::copy_file(SENTROVEL_BINARY, app() / "sentrovel");
        writeFile(data() / "Installation.ini", "[Installation]\nInstallationId=I1\nCustomerId=C1\n"
                                               "CustomerKey=K1\nWebUser=viewer\nWebPassword=pw\nHostId=H1\n");
    }
    fs::path app() const { return sandbox.path() / "app"; }
    fs::path data() const { return sandbox.path() / "xdg/Morvena"; }
    std::string logText() const { return readFile(data() / "Logs/Log-Engine.txt"); }

    // Starts with the stored language, then closes with the exit message; the log text.
    std::string runWithStoredLanguage(int language) {
        writeFile(
            data() / "Engine.ini",
            "[General]\nLanguage=" + std::to_string(language) +
                "\n[HTTP]\nHTTPServerActive=0\n[IPCheck]\nIPCheckActive=0\nIPServer=http://127.0.0.1:9\n");
        // The XDG paths move the program's data and lock folders into the sandbox, which is why
        // data() lies under the xdg folder.
        EngineProcess engine(EngineProcess::Options{app() / "sentrovel",
                                                    sandbox.path() / "xdg",
                                                    sandbox.path() / "runtime",
                                                    {"--message-poll-ms", "100"},
                                                    {}});
        // The exit message goes out only after the banner appears, so the start-up language
        // choice, and any error it logs, has already happened.
        EXPECT_TRUE(waitFor([this] { return logText().find("Application started") != std::string::npos; }));
        EXPECT_TRUE(
            test::dropMessageWhenWatched(data() / "Messages", "Message-exit.txt", "Message=Exit\r\n"));
        EXPECT_EQ(engine.waitForExit(), 0);
        return logText();
    }
    // Falls back to 0 when the key is missing, a value no test expects.
    long storedLanguage() const {
        return ProfileFile(data() / "Engine.ini").readInteger("General", "Language", 0);
    }

    test::TempFolder sandbox;
};

TEST_F(ProgramLanguageTest, AShippedLanguageBesideTheProgramIsTakenAndKept) {
    fs::copy_file(fs::path(SENTROVEL_TRANSLATIONS) / "German.lng", app() / "German.lng");
    const std::string log = runWithStoredLanguage(1031);
    EXPECT_EQ(log.find("ERR: Language"), std::string::npos) << log;
    EXPECT_EQ(storedLanguage(), 1031);
}

TEST_F(ProgramLanguageTest, AFileThatFailsAtStartIsLoggedAndEnglishIsKept) {
    writeFile(app() / "de.lng",
              "LANGID=1031\r\n[$CONSTANTS]\r\nsvb_HTML_Logout=Abmelden\r\nsvb_HTML_logout=again\r\n");
    const std::string log = runWithStoredLanguage(1031);
    EXPECT_NE(log.find("ERR: Language 1031"), std::string::npos) << log;
    EXPECT_NE(log.find("Line 3: Duplicate constant name (\"svb_HTML_logout\")"), std::string::npos) << log;
    EXPECT_EQ(storedLanguage(), 1033);
}

TEST_F(ProgramLanguageTest, AStoredLanguageWithoutItsFileLeavesEnglish) {
    const std::string log = runWithStoredLanguage(1036);
    // No file with id 1036 exists here, so the choice falls through to 1033 with no error logged:
    // a missing file is not a load failure.
    EXPECT_EQ(log.find("ERR: Language"), std::string::npos) << log;
    EXPECT_EQ(storedLanguage(), 1033)
        << "unless this machine's own language has a file, which it has not here";
}

} // namespace
} // namespace sentrovel
