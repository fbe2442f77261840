/*
 * Integration tests of the engine's start, single-copy locking, message folder and close, each run
 * as a separate process in a temporary sandbox. The fixture writes Installation.ini and Engine.ini
 * into a data folder and launches the binary with its own xdg and runtime folders, plus a stderr
 * file named after the runtime folder. Afterwards it reads back the log and the ini files. Most
 * tests end the engine by dropping an Exit message once the poller watches the Messages folder, or
 * by a termination signal, and then inspect what the close left on disk.
 */
#include "base/ProfileFile.h"
#include "support/EngineProcess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;
using test::EngineProcess;
using test::readFile;
using test::TempFolder;
using test::waitFor;
using test::writeFile;

// Nothing here may reach beyond the machine: the central server is a closed loopback port.
const char* const closedLoopbackServer = "http://127.0.0.1:9";

// Its WebUser and WebPassword come back later as the viewer=pw entry under [Accounts] in
// Engine.ini.
const std::string identity = "[Installation]\nInstallationId=I1\nCustomerId=C1\nCustomerKey=K1\n"
                             "WebUser=viewer\nWebPassword=pw\nHostId=H1\n";

// Every engine here has its own data and lock folders, and its web server and
// IP checkout switched off, so nothing reaches beyond the temporary folder.
class EngineLifeCycle : public ::testing::Test {
protected:
    fs::path data() const { return sandbox.path() / "xdg/Morvena"; }
    fs::path log() const { return data() / "Logs/Log-Engine.txt"; }
    fs::path messages() const { return data() / "Messages"; }
    std::string logText() const { return readFile(log()); }

    // Also creates the default runtime folder, though launch creates whichever runtime folder it
    // is given anyway.
    void prepare(const std::string& engineIni) {
        fs::create_directories(sandbox.path() / "runtime");
        writeFile(data() / "Installation.ini", identity);
        writeFile(data() / "Engine.ini", engineIni);
    }
    // runtime and xdg are folder names under the sandbox. The stderr path is built from the
    // runtime name, so errorOutput must be given the same name, and two engines launched with one
    // runtime name share one stderr path.
    std::unique_ptr<EngineProcess> launch(fs::path binary = SENTROVEL_BINARY, std::string runtime = "runtime",
                                          std::string xdg = "xdg") {
        fs::create_directories(sandbox.path() / runtime);
        return std::make_unique<EngineProcess>(
            EngineProcess::Options{binary,
                                   sandbox.path() / xdg,
                                   sandbox.path() / runtime,
                                   {"--message-poll-ms", "100", "--ip-server", closedLoopbackServer},
                                   {},
                                   sandbox.path() / (runtime + "-stderr.txt")});
    }
    std::string errorOutput(const std::string& runtime) const {
        return readFile(sandbox.path() / (runtime + "-stderr.txt"));
    }
    // The start-up's last lines (a failed server accounts load, say) may come a little after the banner.
    std::string settledLog() const {
        // Rereads every 400 ms and returns once two reads in a row match, so a later comparison is
        // made against a log the start-up has stopped writing.
        std::string last = logText();
        while (true) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            std::string now = logText();
            if (now == last)
                return now;
            last = std::move(now);
        }
    }
    // True once the banner appears within waitFor's limit; the log may still grow after it.
    bool started() const {
        return waitFor([this] { return logText().find("Application started") != std::string::npos; });
    }
    // The banner is written before the start-up deletes old message files: an Exit dropped as soon
    // as the banner shows may be deleted unread, so it waits until the engine watches the folder.
    void dropExit() {
        ASSERT_TRUE(test::dropMessageWhenWatched(messages(), "Message-exit.txt", "Message=Exit\r\n"));
    }

    TempFolder sandbox;
};

// The HTTP server and the IP checkout both off; tests append further sections to it.
const std::string quietEngine = "[HTTP]\nHTTPServerActive=0\n[IPCheck]\nIPCheckActive=0\n";

// Only Installation.ini exists before the start, so every key checked below must have been written
// by the engine itself.
TEST_F(EngineLifeCycle, FreshDataFolderThenExitMessage) {
    fs::create_directories(sandbox.path() / "runtime");
    writeFile(sandbox.path() / "xdg/Morvena/Installation.ini", identity);
    auto engine = launch();
    ASSERT_TRUE(started());
    dropExit();
    ASSERT_EQ(engine->waitForExit(), 0);

    const ProfileFile ini(data() / "Engine.ini");
    for (const auto& [section, key] :
         std::vector<std::pair<const char*, const char*>>{{"HTTP", "HTTPServerActive"},
                                                          {"HTTP", "AuthMode"},
                                                          {"IPCheck", "IPCheckPeriod"},
                                                          {"IPCheck", "IPCheckRetryPeriod"},
                                                          {"IPCheck", "IPCheckExceptionPeriod"},
                                                          {"IPCheck", "IPCheckUpdatePeriod"},
                                                          {"IPCheck", "IPCheckActive"},
                                                          {"General", "Top"},
                                                          {"General", "Left"},
                                                          {"General", "Language"}})
        EXPECT_NE(ini.readString(section, key, "absent"), "absent") << section << " " << key;
    // The account comes from Installation.ini's WebUser and WebPassword.
    EXPECT_EQ(ini.readString("Accounts", "viewer"), "pw");
    const std::string text = logText();
    EXPECT_LT(text.find("LOG: Application started"), text.find("LOG: Closing application"));
    // The Exit message file is gone once it has been acted on.
    EXPECT_FALSE(fs::exists(messages() / "Message-exit.txt"));
}

TEST_F(EngineLifeCycle, ValuesAreRaisedAndRulesAppliedOnTheFirstStart) {
    // A small number, a hexadecimal form and a word are given for the periods, and a word for
    // MaxSizeLogs. The engine must still start, and each period is checked for the decimal value
    // the first start leaves in Engine.ini.
    prepare(quietEngine + "IPCheckPeriod=1000\nIPCheckRetryPeriod=0x3A98\nIPCheckUpdatePeriod=soon\n"
                          "[General]\nMaxSizeLogs=abc\n");
    auto engine = launch();
    ASSERT_TRUE(started());
    dropExit();
    ASSERT_EQ(engine->waitForExit(), 0);
    const ProfileFile ini(data() / "Engine.ini");
    EXPECT_EQ(ini.readString("IPCheck", "IPCheckPeriod"), "120000");
    EXPECT_EQ(ini.readString("IPCheck", "IPCheckRetryPeriod"), "15000");
    EXPECT_EQ(ini.readString("IPCheck", "IPCheckUpdatePeriod"), "300000");
    EXPECT_EQ(ini.readString("IPCheck", "IPCheckActive"), "0");
}

TEST_F(EngineLifeCycle, SecondCopyEndsSilentlyButAnotherNameRuns) {
    prepare(quietEngine);
    auto first = launch();
    ASSERT_TRUE(started());
    // Settled first, so lines the first copy writes late in its start-up are not taken for changes
    // made by the second.
    const std::string logBefore = settledLog();
    const std::string iniBefore = readFile(data() / "Engine.ini");

    // Same binary with the same runtime and xdg folders. The second copy finds the first one's
    // lock and ends with 0, prints nothing and leaves the log and Engine.ini exactly as they were.
    auto second = launch(SENTROVEL_BINARY, "runtime", "xdg");
    EXPECT_EQ(second->waitForExit(), 0);
    EXPECT_EQ(errorOutput("runtime"), "");
    EXPECT_EQ(logText(), logBefore);
    EXPECT_EQ(readFile(data() / "Engine.ini"), iniBefore);

    // The same program under another name takes another lock, and runs on a data folder of its own.
    const fs::path copy = sandbox.path() / "other/Watcher";
    fs::create_directories(copy.parent_path());
    fs::copy_file(SENTROVEL_BINARY, copy);
    writeFile(sandbox.path() / "other-xdg/Morvena/Engine.ini", quietEngine);
    auto other = launch(copy, "runtime", "other-xdg");
    // waitForExit with a limit returns no value while the process still runs, so 700 ms without an
    // exit counts as running.
    EXPECT_FALSE(other->waitForExit(std::chrono::milliseconds(700)).has_value()) << "must keep running";
    other->signal(SIGTERM);
    EXPECT_EQ(other->waitForExit(), 0);

    first->signal(SIGTERM);
    EXPECT_EQ(first->waitForExit(), 0);
}

TEST_F(EngineLifeCycle, ALockFileThatCannotBeMadeIsAnErrorNotASecondCopy) {
    prepare(quietEngine);
    EngineProcess engine(
        EngineProcess::Options{SENTROVEL_BINARY,
                               sandbox.path() / "xdg",
                               sandbox.path() / "no-such-folder",
                               {"--message-poll-ms", "100", "--ip-server", closedLoopbackServer},
                               {},
                               sandbox.path() / "stderr.txt"});
    EXPECT_EQ(engine.waitForExit(), 1);
    // A runtime folder that does not exist makes the lock file impossible to create. The run then
    // ends with code 1 and the system's error text, unlike the silent 0 of a second copy; the lock
    // file's name carries the program's name.
    EXPECT_EQ(readFile(sandbox.path() / "stderr.txt"),
              "Sentrovel: Cannot create the lock file \"" +
                  (sandbox.path() / "no-such-folder/PREVINST:sentrovel.lock").string() +
                  "\": No such file or directory\n");
    EXPECT_FALSE(fs::exists(log())) << "it ends before anything else";
}

TEST_F(EngineLifeCycle, AFifoNamedLikeAMessageFileNeitherHangsNorStopsThePoller) {
    prepare(quietEngine);
    auto engine = launch();
    ASSERT_TRUE(started());
    // Made once the poller runs, so the start-up's deletion of old messages does not take it.
    ASSERT_TRUE(test::dropMessageWhenWatched(messages(), "Message-first.txt", "Message=Nothing\r\n"));
    // A plain blocking open of this FIFO for reading would wait for a writer, and nothing ever
    // writes to it.
    ASSERT_EQ(::mkfifo((messages() / "Message-fifo.txt").c_str(), 0600), 0);
    // The poller passes the FIFO by: the files after it are still acted on.
    ASSERT_TRUE(test::dropMessageWhenWatched(messages(), "Message-other.txt", "Message=Nothing\r\n"));
    // Message-other being deleted shows the poller went on past the FIFO.
    EXPECT_TRUE(waitFor([this] { return !fs::exists(messages() / "Message-other.txt"); }));
    engine->signal(SIGTERM);
    ASSERT_EQ(engine->waitForExit(), 0) << "the main thread is not stuck in open()";
    EXPECT_NE(logText().find("LOG: Closing application"), std::string::npos);
    // The FIFO itself is left in place.
    EXPECT_TRUE(fs::is_fifo(messages() / "Message-fifo.txt"));
}

TEST_F(EngineLifeCycle, EngineIniKeepsItsCommentsAndUnknownLinesThroughAStartAndAClose) {
    // Lines starting with ';' are kept as comments. A line starting with '#' is not one, so
    // '#bob=pw' reads back as the key '#bob'. The spaces after HTTPServerActive=0 are not part of
    // the value, which reads back as "0".
    prepare("; Sentrovel settings, kept by hand\n"
            "[HTTP]\n"
            "HTTPServerActive=0   \n"
            "; the port the router forwards\n"
            "HTTPServerPort=8081\n"
            "a note without an equals sign\n"
            "\n"
            "[IPCheck]\n"
            "IPCheckActive=0\n"
            "# not a comment here: an unknown key\n"
            "\n"
            "[Accounts]\n"
            "#bob=pw\n"
            "\n"
            "[Custom]\n"
            "Kept=\"exactly as it was\"\n");
    auto engine = launch();
    ASSERT_TRUE(started());
    dropExit();
    ASSERT_EQ(engine->waitForExit(), 0);
    const std::string text = readFile(data() / "Engine.ini");
    for (const char* line :
         {"; Sentrovel settings, kept by hand\n", "; the port the router forwards\n", "HTTPServerPort=8081\n",
          "a note without an equals sign\n", "# not a comment here: an unknown key\n", "#bob=pw\n",
          "[Custom]\nKept=\"exactly as it was\"\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    const ProfileFile ini(data() / "Engine.ini");
    EXPECT_EQ(ini.readString("HTTP", "HTTPServerActive"), "0");
    // IPCheckPeriod was absent, so this value was written by the start.
    EXPECT_EQ(ini.readString("IPCheck", "IPCheckPeriod"), "120000") << "the start wrote its settings";
    EXPECT_NE(ini.readString("General", "Left", "absent"), "absent") << "the close wrote its keys";
    EXPECT_EQ(ini.readString("Accounts", "#bob"), "pw");
}

// A service and a desktop copy (another user, another runtime folder, another name) on one data
// folder: the second says why and fails, and leaves the first one's files alone.
TEST_F(EngineLifeCycle, SecondCopyOnTheSameDataFolderSaysWhyAndFails) {
    prepare(quietEngine);
    auto first = launch();
    ASSERT_TRUE(started());
    const std::string logBefore = settledLog();
    const std::string iniBefore = readFile(data() / "Engine.ini");

    const fs::path copy = sandbox.path() / "other/Watcher";
    fs::create_directories(copy.parent_path());
    fs::copy_file(SENTROVEL_BINARY, copy);
    // Two ways of being a second copy on one data folder: the same name with another runtime
    // folder, and another name with the same runtime folder. Each must exit with 1 and name the
    // data folder on stderr.
    for (const auto& [binary, runtime] : std::vector<std::pair<fs::path, std::string>>{
             {SENTROVEL_BINARY, "other-runtime"}, {copy, "runtime"}}) {
        auto second = launch(binary, runtime);
        EXPECT_EQ(second->waitForExit(), 1) << binary << " " << runtime;
        EXPECT_NE(errorOutput(runtime).find("already running on the data folder \"" + data().string()),
                  std::string::npos)
            << errorOutput(runtime);
    }
    EXPECT_EQ(logText(), logBefore);
    EXPECT_EQ(readFile(data() / "Engine.ini"), iniBefore);

    first->signal(SIGTERM);
    EXPECT_EQ(first->waitForExit(), 0);
    // Once the first copy has ended, a start from the other runtime folder keeps running, so the
    // close released the data folder.
    auto after = launch(SENTROVEL_BINARY, "other-runtime");
    EXPECT_FALSE(after->waitForExit(std::chrono::milliseconds(700)).has_value())
        << "the folder is free again";
    after->signal(SIGTERM);
    EXPECT_EQ(after->waitForExit(), 0);
}

TEST_F(EngineLifeCycle, TerminationSignalIsARealClose) {
    for (int signal : {SIGTERM, SIGINT}) {
        // prepare rewrites Engine.ini and the old log is removed, so each signal's run starts from
        // the same files and is judged on its own lines.
        prepare(quietEngine + "[General]\nLeft=40\nTop=50\n");
        fs::remove(log());
        auto engine = launch();
        ASSERT_TRUE(started());
        engine->signal(signal);
        ASSERT_EQ(engine->waitForExit(), 0) << signal;
        EXPECT_NE(logText().find("LOG: Closing application"), std::string::npos);
        const ProfileFile ini(data() / "Engine.ini");
        // Left and Top read back as given, and Language, which was not given, is written as 1033.
        // So the close wrote its settings for SIGINT as well as for SIGTERM.
        EXPECT_EQ(ini.readString("General", "Left"), "40");
        EXPECT_EQ(ini.readString("General", "Top"), "50");
        EXPECT_EQ(ini.readString("General", "Language"), "1033");
    }
}

// The program, copied to app/sentrovel, finds the Engine.ini beside it. The data folder still gets
// the log but no Engine.ini, and the accounts land in the file beside the program.
TEST_F(EngineLifeCycle, EngineIniBesideTheProgramIsUsedAndNoneIsCreated) {
    const fs::path app = sandbox.path() / "app";
    fs::create_directories(app);
    fs::copy_file(SENTROVEL_BINARY, app / "sentrovel");
    writeFile(app / "Engine.ini", quietEngine);
    fs::create_directories(sandbox.path() / "runtime");
    writeFile(data() / "Installation.ini", identity);
    writeFile(app / "Installation.ini", identity);
    auto engine = launch(app / "sentrovel");
    ASSERT_TRUE(started()) << "the log still goes to the data folder";
    dropExit();
    ASSERT_EQ(engine->waitForExit(), 0);
    EXPECT_FALSE(fs::exists(data() / "Engine.ini"));
    EXPECT_EQ(ProfileFile(app / "Engine.ini").readString("Accounts", "viewer"), "pw");
}

TEST_F(EngineLifeCycle, MessagesPresentAtStartAreDeletedUnread) {
    prepare(quietEngine);
    // An Exit written before the start must be deleted without being obeyed: the engine is still
    // running 500 ms after the file is gone.
    writeFile(messages() / "Message-old.txt", "Message=Exit\r\n");
    auto engine = launch();
    ASSERT_TRUE(started());
    EXPECT_TRUE(waitFor([this] { return !fs::exists(messages() / "Message-old.txt"); }));
    EXPECT_FALSE(engine->waitForExit(std::chrono::milliseconds(500)).has_value())
        << "the old Exit was not acted on";
    dropExit();
    EXPECT_EQ(engine->waitForExit(), 0);
}

} // namespace
} // namespace sentrovel
