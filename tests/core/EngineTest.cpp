/*
 * Tests the Engine's life cycle with a HeadlessShell and a Recorder that implements the web
 * server, IP checkout and both account controls and logs each call as text. start() builds folders
 * from a temporary app and data folder, hands over the services and runs startUp, in that order.
 * Installation.ini, written by the fixture, supplies the identity. Tests read Engine.ini back
 * through ProfileFile and the log through the memo lines, checking what start-up, applySettings,
 * closing and shut-down did and in which order. The snapshot test spins the Qt event loop until a
 * change arrives.
 */
#include "core/Engine.h"

#include "core/EngineCommands.h"
#include "core/HeadlessShell.h"
#include "support/EngineSettingsEditor.h"
#include "support/QtApp.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <utility>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempFolder;
using test::writeFile;

// Records what the life cycle asks of the subsystems, in order.
struct Recorder final : WebServerControl, IpCheckoutControl, ServerAccountsControl, LocalAccountsControl {
    // Each call appends one text; tests compare the whole list, so order counts.
    std::vector<std::string> calls;
    bool serverStarts = true;

    bool setRunning(bool wanted) override {
        calls.push_back(wanted ? "web start" : "web stop");
        // A stop always reports not running, and a start reports serverStarts, so a test can make
        // the web server fail to start.
        return wanted && serverStarts;
    }
    void rearm(const std::function<void()>& showSettings) override {
        calls.push_back("ip rearm");
        // Calls the callback at once, so whatever rearm is given runs inside the recorded call.
        showSettings();
    }
    bool checkNow() override { return true; }
    void stopTimer() override { calls.push_back("ip stop timer"); }
    void cutRequestInFlight() override { calls.push_back("cut"); }
    void loadOnce() override { calls.push_back("server accounts load"); }
    void load() override { calls.push_back("local accounts load"); }
    void save() override { calls.push_back("local accounts save"); }
};

class EngineTest : public ::testing::Test {
protected:
    EngineTest() {
        test::qtApp();
        fs::create_directories(data());
        // Supplies the identity for the request prefix, and WebUser and WebPassword for the
        // default account written at first start.
        writeFile(data() / "Installation.ini",
                  "[Installation]\nInstallationId=I1\nCustomerId=C1\nCustomerKey=K1\n"
                  "WebUser=viewer\nWebPassword=pw\nHostId=H1\n");
    }
    // Ends in a separator; the folder is made in the constructor and ini() lies inside it.
    fs::path data() const { return folder.path() / "data/"; }
    fs::path ini() const { return data() / "Engine.ini"; }

    // setServices comes between building the engine and startUp. The shutDownBegins callback and
    // the poll interval are taken at this call.
    Engine& start(std::function<void()> shutDownBegins = {}) {
        EngineOptions options;
        options.folders = chooseAppFolders(folder.path() / "app/", data());
        options.shutDownBegins = std::move(shutDownBegins);
        options.messagePollInterval = messagePollInterval;
        engine = std::make_unique<Engine>(options, shell);
        // The recorder fills all four control slots. The language slot stays empty except in the
        // close test, which builds its engine itself.
        engine->setServices({&recorder, &recorder, &recorder, &recorder, nullptr});
        EXPECT_TRUE(engine->startUp());
        return *engine;
    }

    // Spins the event loop until `condition` holds; false after ten seconds.
    static bool spinUntil(const std::function<bool()>& condition) {
        // processEvents blocks at most 20 ms a turn, so the deadline is checked often.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    TempFolder folder;
    HeadlessShell shell;
    Recorder recorder;
    // Must be changed before start() to take effect; the snapshot test lowers it so a message file
    // is read within milliseconds.
    std::chrono::milliseconds messagePollInterval{5000};
    std::unique_ptr<Engine> engine;
};

TEST_F(EngineTest, FirstStartWritesTheSettingsAndTheDefaultAccount) {
    start();
    const ProfileFile file(ini());
    for (const char* key : {"HTTPServerActive", "AuthMode"})
        EXPECT_NE(file.readString("HTTP", key, "absent"), "absent") << key;
    EXPECT_EQ(file.readInteger("IPCheck", "IPCheckPeriod", 0), 120000);
    EXPECT_EQ(file.readInteger("IPCheck", "IPCheckUpdatePeriod", 0), 300000);
    EXPECT_EQ(file.readString("IPCheck", "IPCheckActive"), "1");
    EXPECT_EQ(file.readString("Accounts", "viewer"), "pw");
    EXPECT_EQ(file.readString("General", "Language", "absent"), "absent") << "written only at shut-down";

    const auto& memo = engine->state().memoLines();
    ASSERT_GE(memo.size(), 4u);
    EXPECT_TRUE(memo[0].ends_with("LOG: " + std::string(47, '=')));
    EXPECT_TRUE(memo[1].ends_with("LOG: Application started"));
    EXPECT_TRUE(memo[3].ends_with("LOG: "));
    // Built from the InstallationId, CustomerId and CustomerKey the fixture wrote.
    EXPECT_EQ(engine->requestPrefix(), "/trk-update.php?license=I1&customer=C1&key=K1");
    const auto keys = engine->accessKeys().get();
    // A fresh current key of ten characters, different from the previous one.
    EXPECT_EQ(keys.current.size(), 10u);
    EXPECT_NE(keys.current, keys.previous);
    EXPECT_TRUE(engine->state().panel(6).ends_with(": " + engine->localIp()));
    // No Monitor.ini is written here, and site 0 reads Unknown.
    EXPECT_EQ(engine->siteNames().name(0), "Unknown");
}

TEST_F(EngineTest, StartUpCallsTheSubsystemsInTheirOrder) {
    start();
    // Local accounts load before server accounts, the web server starts before the IP checkout is
    // rearmed, and the local accounts are saved last.
    const std::vector<std::string> expected = {"local accounts load", "server accounts load", "web start",
                                               "ip rearm", "local accounts save"};
    EXPECT_EQ(recorder.calls, expected);
}

TEST_F(EngineTest, ExistingAccountsAreKeptAndLowPeriodsAreRaisedInTheFile) {
    // alice already exists, so no default viewer account is added; the period of 1000 is raised
    // and the raised value written back.
    writeFile(ini(), "[Accounts]\nalice=one\n[IPCheck]\nIPCheckPeriod=1000\n[HTTP]\nAuthMode=2\n");
    start();
    const ProfileFile file(ini());
    EXPECT_EQ(file.readString("Accounts", "alice"), "one");
    EXPECT_EQ(file.readString("Accounts", "viewer", "absent"), "absent");
    EXPECT_EQ(file.readInteger("IPCheck", "IPCheckPeriod", 0), 120000);
    EXPECT_EQ(file.readInteger("HTTP", "AuthMode", 0), 2) << "kept as it is";
    EXPECT_EQ(std::as_const(*engine).authMode(), 2);
}

TEST_F(EngineTest, AServerThatCannotStartIsSavedAsStopped) {
    recorder.serverStarts = false;
    start();
    // The recorder refuses the start, so the file and the in-memory setting both say stopped.
    EXPECT_EQ(ProfileFile(ini()).readString("HTTP", "HTTPServerActive"), "0");
    EXPECT_FALSE(engine->settings().httpServerActive);
}

TEST_F(EngineTest, ApplySettingsCarriesOutItsFlagsInTheFixedOrder) {
    start();
    // Start-up calls are cleared so only those of applySettings are compared.
    recorder.calls.clear();
    QObject::connect(&engine->events(), &EngineEvents::settingsChanged, [&](ApplyFlag group) {
        recorder.calls.push_back("group " + std::to_string(static_cast<int>(group)));
    });
    // Changes the settings in memory only; nothing is applied or written until applySettings.
    test::EngineSettingsEditor::edit(*engine,
                                     [&](EngineSettings& settings) { settings.ipCheck.period = 180000; });
    engine->applySettings(ApplyFlag::SaveLocalAccounts | ApplyFlag::WriteSettings |
                          ApplyFlag::RearmIpCheckout | ApplyFlag::WebServerState);
    // The flags run in a fixed order whatever order they are combined in: web server state (2), IP
    // checkout (4), writing the settings (1), then saving local accounts (8). Each is followed by
    // its settingsChanged signal.
    const std::vector<std::string> expected = {
        "web start", "group 2", "ip rearm", "group 4", "group 1", "local accounts save", "group 8"};
    EXPECT_EQ(recorder.calls, expected);
    // WriteSettings put the edited 180000 into the file.
    EXPECT_EQ(ProfileFile(ini()).readInteger("IPCheck", "IPCheckPeriod", 0), 180000);
}

// A language layer that stands at one language.
struct FixedLanguage final : LanguageControl {
    void chooseAtStart(int) override {}
    // Its id, 1031, is what closing writes to General/Language.
    int currentLanguageId() const override { return 1031; }
    std::string constantValue(std::string_view name) const override { return std::string(name); }
    std::string constantValueUtf8(std::string_view name) const override { return std::string(name); }
    std::string toUtf8(std::string_view text) const override { return std::string(text); }
    std::string languageTag() const override { return "de-DE"; }
    std::uint64_t textsVersion() const override { return 1; }
    int languageCount() const override { return 1; }
    QString languageName(int) const override { return "Deutsch"; }
    int selectedLanguageIndex() const override { return 0; }
    void selectLanguage(int) override {}
};

// What connection threads read changes only as a whole new snapshot: one taken before a change
// keeps every value it had, and the next one has the change.
TEST_F(EngineTest, ConnectionThreadsReadASnapshotThatIsReplacedWholeOnEachChange) {
    writeFile(data() / "Monitor.ini", "[Site2]\nName=Gate\n");
    // Set before start(), which copies it into the options.
    messagePollInterval = std::chrono::milliseconds(20);
    start();
    // Held by shared_ptr to const, so this snapshot stays alive and unchanged while newer ones
    // replace it.
    const std::shared_ptr<const WorkerSnapshot> atStart = engine->workerSnapshot();
    EXPECT_EQ(atStart->folders.captureSnaps, engine->settings().folders.captureSnaps);
    EXPECT_EQ(atStart->localAddress, engine->localIp());
    EXPECT_EQ(atStart->siteNames.name(2), "Gate");
    EXPECT_EQ(atStart->publicAddress, "");
    const long modeAtStart = atStart->authMode;

    // Switches the auth mode to whichever of 0 and 1 it was not, so a change is sure to show.
    EngineCommands(*engine).applyOptions({modeAtStart == 0 ? 1 : 0, false});
    engine->facts().setPublicAddress("203.0.113.7");
    writeFile(data() / "Monitor.ini", "[Site2]\nName=Back gate\n");
    // A message file saying Site2's name changed; once the engine polls it, the new name from
    // Monitor.ini shows in a snapshot.
    writeFile(engine->settings().folders.messages / "Message-1.txt",
              "Origin=monitor\r\nmessage=Change[Site2, Name]\r\n");
    // Waits for the new name. The auth mode and public address changed earlier, so the same
    // snapshot must carry them too.
    ASSERT_TRUE(spinUntil([&] { return engine->workerSnapshot()->siteNames.name(2) == "Back gate"; }));

    const std::shared_ptr<const WorkerSnapshot> now = engine->workerSnapshot();
    EXPECT_EQ(now->authMode, engine->authMode());
    EXPECT_NE(now->authMode, modeAtStart);
    EXPECT_EQ(now->publicAddress, "203.0.113.7");
    EXPECT_EQ(atStart->authMode, modeAtStart) << "a snapshot once taken never changes";
    EXPECT_EQ(atStart->publicAddress, "");
    EXPECT_EQ(atStart->siteNames.name(2), "Gate");
}

TEST_F(EngineTest, OrdinaryCloseHidesAndRealCloseShutsDown) {
    // StartMinimizedTray=0 shows the main window at start; Left and Top are written back to the
    // file at shut-down.
    writeFile(ini(), "[General]\nStartMinimizedTray=0\nLeft=12\nTop=34\n");
    FixedLanguage language;
    EngineOptions options;
    options.folders = chooseAppFolders(folder.path() / "app/", data());
    engine = std::make_unique<Engine>(options, shell);
    engine->setServices({&recorder, &recorder, &recorder, &recorder, &language});
    ASSERT_TRUE(engine->startUp());
    EXPECT_TRUE(shell.mainWindowShown);
    // An ordinary close only hides the window; the engine keeps running.
    engine->closeMainWindow();
    EXPECT_FALSE(shell.mainWindowShown);
    EXPECT_FALSE(engine->hasShutDown());

    recorder.calls.clear();
    engine->requestClose();
    EXPECT_TRUE(engine->hasShutDown());
    EXPECT_TRUE(engine->closingDown());
    // The IP timer stops first, in-flight requests are cut twice, and the web server stops last.
    const std::vector<std::string> expected = {"ip stop timer", "cut", "cut", "web stop"};
    EXPECT_EQ(recorder.calls, expected);
    const ProfileFile file(ini());
    EXPECT_EQ(file.readInteger("General", "Left", 0), 12);
    EXPECT_EQ(file.readInteger("General", "Top", 0), 34);
    EXPECT_EQ(file.readInteger("General", "Language", 0), 1031) << "the language layer's current language";
    const std::string log = readFile(data() / "Logs/Log-Engine.txt");
    EXPECT_NE(log.find("LOG: Closing application"), std::string::npos);
}

TEST_F(EngineTest, ShutDownBeginsIsToldOnceBeforeAnythingStops) {
    start([this] { recorder.calls.push_back("shut-down begins"); });
    recorder.calls.clear();
    // endSession comes first, yet shutDownBegins is told once, before the first stop.
    engine->endSession();
    engine->requestClose();
    const std::vector<std::string> expected = {"shut-down begins", "ip stop timer", "cut", "cut", "web stop"};
    EXPECT_EQ(recorder.calls, expected);
}

TEST_F(EngineTest, LogThatCannotBeOpenedStopsTheStart) {
    writeFile(folder / "not-a-folder", "x");
    // The log folder would lie under a regular file, so it cannot be made; startUp returns false
    // and the shell gets one warning.
    writeFile(ini(), "[General]\nLogPath=" + (folder.path() / "not-a-folder/Logs").string() + "\n");
    EngineOptions options;
    options.folders = chooseAppFolders(folder.path() / "app/", data());
    Engine failing(options, shell);
    EXPECT_FALSE(failing.startUp());
    ASSERT_EQ(shell.warnings.size(), 1u);
}

TEST_F(EngineTest, MissingIdentityIsLoggedAndTheEngineStillStarts) {
    fs::remove(data() / "Installation.ini");
    start();
    bool logged = false;
    for (const auto& line : engine->state().memoLines())
        logged = logged || line.find("ERR: Installation identity: missing file") != std::string::npos;
    EXPECT_TRUE(logged);
    // Without WebUser there is no account name, so no Accounts section is written.
    EXPECT_FALSE(ProfileFile(ini()).hasKeys("Accounts")) << "no user name: no account to write";
}

TEST_F(EngineTest, ASessionTimeOutThatLeavesNoUsableSiteIsAWarningInTheLog) {
    const std::pair<const char*, const char*> cases[] = {
        {"0", "WRN: SessionTimeOut is 0: web sessions are off and the web site cannot be used"},
        {"-5", "WRN: SessionTimeOut -5 is not a time-out: the default of 240 seconds is used"},
        {"60", nullptr},
    };
    for (const auto& [value, warning] : cases) {
        writeFile(ini(), std::string("[HTTP]\nSessionTimeOut=") + value + "\n");
        // Each round starts a new engine on the rewritten file and drops it at the end.
        start();
        const auto lines = engine->state().memoLines();
        const auto found = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("WRN: ") != std::string::npos;
        });
        if (warning)
            EXPECT_TRUE(found != lines.end() && found->ends_with(warning)) << value;
        else
            EXPECT_TRUE(found == lines.end()) << value << ": " << *found;
        engine.reset();
    }
}

TEST_F(EngineTest, HeadlessWarningsAreLoggedOnceTheLogIsOpen) {
    // Given before any log is open, this reaches only the shell's list.
    shell.warn("before the log");
    start();
    // From here the shell's warnings are also logged, as ERR lines.
    shell.logWarningsTo(engine->log());
    shell.warn("The user could not be added");
    EXPECT_TRUE(engine->state().memoLines().back().ends_with("ERR: The user could not be added"));
    EXPECT_EQ(shell.warnings.size(), 2u);
}

TEST_F(EngineTest, AnEngineIniThatCannotBeCreatedIsReportedAndTheFoldersStillAnswered) {
    // A link to nowhere: the empty file cannot be created in its place.
    fs::create_symlink(folder.path() / "gone/Engine.ini", ini());
    std::string problem;
    // The failure is reported through problem, and the data folder is still returned as the
    // configuration folder.
    const AppFolders folders = chooseAppFolders(folder.path() / "app/", data(), &problem);
    EXPECT_TRUE(problem.starts_with("Unable to write to " + ini().string())) << problem;
    EXPECT_EQ(folders.configuration, data());

    EngineOptions options;
    options.folders = folders;
    engine = std::make_unique<Engine>(options, shell);
    // Handed over before startUp and logged once the log is open, after the start lines.
    engine->reportAtStartUp(problem);
    ASSERT_TRUE(engine->startUp()) << "start-up goes on";
    const auto& memo = engine->state().memoLines();
    ASSERT_GE(memo.size(), 5u);
    EXPECT_TRUE(memo[1].ends_with("LOG: Application started"));
    // Index 4 follows the four start lines the first test checks.
    EXPECT_TRUE(memo[4].ends_with("ERR: " + problem)) << memo[4];
}

} // namespace
} // namespace sentrovel
