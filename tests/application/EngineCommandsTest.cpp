/*
 * Tests the commands the engine application offers its windows: the IP checkout and options tabs,
 * the web server toggle, check-now, the log view, the language list and the administrator panel.
 * Each test starts an ApplicationWithSim and calls a command on app.commands() or app.admin(). It
 * then checks the engine's settings in memory, Engine.ini on disk, the main window state and the
 * journal of central server commands. Trace gathers signals into one ordered list, so a test can
 * check what a command did and in which order.
 */
#include "ApplicationWithSim.h"
#include "base/ProfileFile.h"
#include "core/IpStatusTable.h"
#include "lang/LanguageFixture.h"
#include "support/FreePort.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace sentrovel {
namespace {

using test::ApplicationWithSim;
using test::hasLine;

// What a view of the engine sees, in order: the settings groups applied, the log
// lines (without their stamps) and the IP status codes shown.
struct Trace {
    // All three connections write into the same vector, so entries keep the order in which the
    // signals were emitted and indexOf can compare their positions.
    explicit Trace(EngineApplication& app) {
        QObject::connect(&app.events(), &EngineEvents::settingsChanged, [this](ApplyFlag group) {
            // The group is stored as its integer value, and the tests compare against these
            // numbers, e.g. "group 4" or "group 1".
            lines.push_back("group " + std::to_string(static_cast<int>(group)));
        });
        QObject::connect(
            &app.mainWindow(), &MainWindowState::logLineAppended,
            [this](const std::string& line) { lines.push_back(line.substr(line.find(" > ") + 3)); });
        QObject::connect(&app.mainWindow(), &MainWindowState::ipStatusChanged,
                         [this](const IpStatusView& status) {
                             lines.push_back("status " + std::to_string(static_cast<int>(status.code)) + " " +
                                             status.caption);
                         });
    }
    // For a line that is absent this returns lines.size(), so a caller checks the index against
    // size before using it to compare order.
    std::size_t indexOf(const std::string& line) const {
        return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
    }
    // Keeps only the settings-group entries, in the order they were applied, dropping log and
    // status lines.
    std::vector<std::string> groups() const {
        std::vector<std::string> found;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                     [](const std::string& line) { return line.starts_with("group "); });
        return found;
    }
    std::vector<std::string> lines;
};

// Reads the key from Engine.ini in the data folder each time, so a test sees what was written to
// disk rather than the settings in memory.
std::string iniValue(const ApplicationWithSim& env, const char* section, const char* key) {
    return ProfileFile(env.data() / "Engine.ini").readString(section, key);
}

// The fields are text in seconds: "10" for the checkout period is raised to 120 s and stored as
// 120000 ms, while the retry period "16" is kept as 16000 ms.
TEST(SettingsCommands, PeriodsAreTakenInSecondsAndRaisedToTheirMinimums) {
    ApplicationWithSim env;
    EngineApplication& app = env.start();
    Trace trace(app);
    // An empty result means the fields were accepted; on an error the result names the field at
    // fault, as the next test shows.
    EXPECT_FALSE(app.commands().applyIpCheckout({"10", "16", "15", "300", false}));
    const IpCheckSettings& periods = app.engine().settings().ipCheck;
    EXPECT_EQ(periods.period, 120000);
    EXPECT_EQ(periods.retryPeriod, 16000);
    EXPECT_EQ(app.commands().ipCheckoutFields(), (IpCheckoutFields{"120", "16", "15", "300", false}))
        << "the tab shows the raised value";
    EXPECT_EQ(iniValue(env, "IPCheck", "IPCheckPeriod"), "120000");
    EXPECT_EQ(iniValue(env, "IPCheck", "IPCheckRetryPeriod"), "16000");
    // Group 4 is applied before group 1, and no other group appears.
    EXPECT_EQ(trace.groups(), (std::vector<std::string>{"group 4", "group 1"}));
    EXPECT_TRUE(env.journal().empty()) << "the checkout stayed off: no check";
}

TEST(SettingsCommands, AFieldInErrorChangesNothingInMemoryOrOnDisk) {
    ApplicationWithSim env;
    EngineApplication& app = env.start();
    Trace trace(app);
    // Both snapshots are taken once, before the loop, so every row is compared with the same
    // starting state.
    const std::string fileBefore = env.engineIniText();
    const IpCheckSettings before = app.engine().settings().ipCheck;
    struct Row {
        IpCheckoutFields fields; // every row also switches the checkout on
        IpCheckoutField inError;
    };
    // Row two's retry period is 2147484 s, which is 2147484000 ms and above the int limit of
    // 2147483647.
    const Row rows[] = {
        {{"", "20", "20", "400", true}, IpCheckoutField::CheckoutPeriod},
        {{"200", "2147484", "20", "400", true}, IpCheckoutField::RetryPeriod},
        {{"200", "20", "20", "", true}, IpCheckoutField::UpdatePeriod},
    };
    for (const auto& row : rows) {
        const auto error = app.commands().applyIpCheckout(row.fields);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->field, row.inError);
        const IpCheckSettings& now = app.engine().settings().ipCheck;
        // std::tie compares all five values at once, so a value that precedes the bad field in a
        // row, such as period "200", must not have been stored either.
        EXPECT_EQ(std::tie(now.period, now.retryPeriod, now.exceptionPeriod, now.updatePeriod, now.active),
                  std::tie(before.period, before.retryPeriod, before.exceptionPeriod, before.updatePeriod,
                           before.active))
            << "not even the fields before the one in error";
    }
    EXPECT_EQ(env.engineIniText(), fileBefore);
    // No group was applied, nothing was logged and no status was shown.
    EXPECT_TRUE(trace.lines.empty());
    EXPECT_TRUE(env.journal().empty());
}

TEST(SettingsCommands, TheSwitchRunsOneCheckWhenItChangesAndStopsTheTimerWhenOff) {
    ApplicationWithSim env;
    EngineApplication& app = env.start();
    Trace trace(app);
    // The switch goes from off to on here, so exactly one check runs: getip, then updateip.
    EXPECT_FALSE(app.commands().applyIpCheckout({"120", "15", "15", "300", true}));
    EXPECT_EQ(env.journal(), (std::vector<std::string>{"getip", "updateip"})) << "one check";
    const std::size_t checking = trace.indexOf("LOG: Checking IP ...");
    ASSERT_LT(checking, trace.lines.size());
    // The group 4 entry and the CHECKING status both come before the "Checking IP" log line.
    EXPECT_LT(trace.indexOf("group 4"), checking) << "the fields are filled before the check waits";
    EXPECT_LT(trace.indexOf("status 0 CHECKING"), checking);
    EXPECT_EQ(app.mainWindow().ipStatus().code, IpStatusCode::Updated);
    EXPECT_TRUE(app.ipCheckout().timer().isEnabled());

    // Only the trace is cleared; the journal keeps its two entries, so a size of 2 afterwards
    // means no new command went out.
    trace.lines.clear();
    EXPECT_FALSE(app.commands().applyIpCheckout({"180", "15", "15", "300", true}));
    EXPECT_EQ(env.journal().size(), 2u) << "the switch did not change: no check";
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"group 4", "group 1"}));
    // The timer interval is in milliseconds: the field "180" becomes 180000.
    EXPECT_EQ(app.ipCheckout().timer().interval().count(), 180000);

    // Switching off stops the timer and shows status Unknown, drawn with the picture and colour
    // that Checking uses.
    EXPECT_FALSE(app.commands().applyIpCheckout({"180", "15", "15", "300", false}));
    EXPECT_FALSE(app.ipCheckout().timer().isEnabled());
    const IpStatusView& status = app.mainWindow().ipStatus();
    EXPECT_EQ(status.code, IpStatusCode::Unknown);
    EXPECT_EQ(status.caption, "UNKNOWN");
    EXPECT_EQ(status.pictureIndex, ipStatusLook(IpStatusCode::Checking).pictureIndex);
    EXPECT_EQ(status.colour, ipStatusLook(IpStatusCode::Checking).colour);
    EXPECT_EQ(app.mainWindow().panel(3), "IP status: Unknown");
    EXPECT_EQ(env.journal().size(), 2u);
}

TEST(SettingsCommands, UndoShowsTheEnginesValuesNotThoseOfWhenTheDialogOpened) {
    ApplicationWithSim env;
    EngineApplication& app = env.start();
    // The "IP Checkout" tab as a window keeps it: opened once, refilled whenever group 4 is applied.
    IpCheckoutFields tab = app.commands().ipCheckoutFields();
    QObject::connect(&app.events(), &EngineEvents::settingsChanged, [&](ApplyFlag group) {
        if (group == ApplyFlag::RearmIpCheckout)
            tab = app.commands().ipCheckoutFields();
    });
    // The switch stays off, as it was at start, so this apply runs no check.
    const IpCheckoutFields applied{"200", "20", "21", "400", false};
    EXPECT_FALSE(app.commands().applyIpCheckout(applied));
    tab.checkoutPeriod = "999"; // typed, not applied
    tab.active = true;
    // Undo re-applies group 4, which refills the tab from the engine; the typed "999" and the
    // switched-on box are replaced by the applied values.
    app.commands().undoIpCheckout();
    EXPECT_EQ(tab, applied);
    EXPECT_TRUE(env.journal().empty()) << "Undo re-arms with the switch as it was: no check";
}

TEST(SettingsCommands, TheAuthenticationModeIsSavedWithTheEnginesCheckoutValues) {
    ApplicationWithSim env;
    EngineApplication& app = env.start();
    EXPECT_FALSE(app.commands().applyIpCheckout({"200", "20", "20", "400", false}));
    // Whatever the other tab shows unapplied, the engine's values are what is saved.
    Trace trace(app);
    // The options are {auth mode, video relay}; saving writes the engine's checkout values too,
    // hence IPCheckPeriod "200000" for the applied 200 s.
    app.commands().applyOptions({1, false});
    EXPECT_EQ(app.commands().authMode(), 1);
    EXPECT_EQ(iniValue(env, "HTTP", "AuthMode"), "1");
    EXPECT_EQ(iniValue(env, "IPCheck", "IPCheckPeriod"), "200000");
    EXPECT_EQ(trace.groups(), (std::vector<std::string>{"group 16", "group 1"}));

    EXPECT_EQ(iniValue(env, "HTTP", "VideoRelay"), "0");
    app.commands().applyOptions({1, true});
    EXPECT_TRUE(app.commands().videoRelay());
    EXPECT_EQ(iniValue(env, "HTTP", "VideoRelay"), "1") << "the video switch is saved with the mode";

    const std::string file = env.engineIniText();
    trace.lines.clear();
    // Undo re-applies group 16 only, without group 1 and without writing Engine.ini.
    app.commands().undoAuthMode();
    EXPECT_EQ(trace.groups(), std::vector<std::string>{"group 16"});
    EXPECT_EQ(env.engineIniText(), file) << "Undo saves nothing";
}

// Holds a port on every address, as another program would.
class PortHolder {
public:
    // bound_ is true only if both bind and listen succeed; the socket stays open until the holder
    // is destroyed, keeping the port taken for its scope.
    explicit PortHolder(unsigned short port) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(port);
        bound_ = ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(socket_, 1) == 0;
    }
    ~PortHolder() { ::close(socket_); }
    bool bound() const { return bound_; }

private:
    int socket_;
    bool bound_ = false;
};

TEST(MainWindowCommands, TheWebServerToggleSavesItsStateAndAFailedStartSavesItOff) {
    const unsigned short port = test::freePort();
    // The [HTTP] section starts the server off, on a port that was free when the test began.
    ApplicationWithSim env("IPCheckActive=0\n",
                           "[HTTP]\nHTTPServerActive=0\nHTTPServerPort=" + std::to_string(port) + "\n");
    EngineApplication& app = env.start();
    std::vector<std::string> shown;
    QObject::connect(&app.mainWindow(), &MainWindowState::webServerStateChanged,
                     [&](bool running, const std::string& hint) {
                         shown.push_back(std::string(running ? "running: " : "stopped: ") + hint);
                     });
    // The first toggle starts the server and saves "1"; the second stops it, and each emits the
    // running state with the button's next hint.
    app.commands().toggleWebServer();
    EXPECT_TRUE(app.engine().settings().httpServerActive);
    EXPECT_EQ(iniValue(env, "HTTP", "HTTPServerActive"), "1");
    EXPECT_EQ(app.mainWindow().panel(4), "Web server: Started");
    app.commands().toggleWebServer();
    EXPECT_EQ(iniValue(env, "HTTP", "HTTPServerActive"), "0");
    EXPECT_EQ(shown, (std::vector<std::string>{"running: Stop web server", "stopped: Start web server"}));

    // The port is taken only after the server has stopped, so the third toggle's start fails.
    PortHolder holder(port);
    ASSERT_TRUE(holder.bound());
    app.commands().toggleWebServer();
    // After the failed start the flag is reset to off and saved as "0".
    EXPECT_FALSE(app.engine().settings().httpServerActive) << "the flag is off again";
    EXPECT_EQ(iniValue(env, "HTTP", "HTTPServerActive"), "0");
    EXPECT_FALSE(app.mainWindow().webServerRunning());
    EXPECT_TRUE(hasLine(app.engine(), "ERR: Error when activating server: server port may be in use"));
}

TEST(MainWindowCommands, CheckNowRunsOneCheckAndLeavesTheTimerArmed) {
    ApplicationWithSim env;
    EngineApplication& app = env.start();
    // The check runs even though the checkout is off: one getip, then one updateip.
    EXPECT_TRUE(app.commands().checkIpNow());
    EXPECT_EQ(env.journal(), (std::vector<std::string>{"getip", "updateip"}));
    EXPECT_EQ(app.mainWindow().ipStatus().code, IpStatusCode::Updated);
    EXPECT_TRUE(app.ipCheckout().timer().isEnabled()) << "checks go on although the checkout is off";
}

TEST(MainWindowCommands, ClearingTheLogViewLeavesTheLogFile) {
    ApplicationWithSim env;
    EngineApplication& app = env.start();
    bool cleared = false;
    QObject::connect(&app.mainWindow(), &MainWindowState::memoCleared, [&] { cleared = true; });
    const std::string file = env.logFileText();
    // The file must be non-empty, so that the comparison after clearing shows it kept its text.
    ASSERT_FALSE(file.empty());
    app.commands().clearLogView();
    EXPECT_TRUE(cleared);
    EXPECT_TRUE(app.mainWindow().memoLines().empty());
    EXPECT_EQ(env.logFileText(), file);
}

TEST(LanguageCommands, TheListShowsStartUpsChoiceAndSwitchesAtOnce) {
    // The stored language 1036 is the French file written below, whose two constant names differ
    // only in case and are loaded as duplicates.
    ApplicationWithSim env("IPCheckActive=0\n", "[HTTP]\nHTTPServerActive=0\n[General]\nLanguage=1036\n");
    test::writeFile(env.appFolder() / "de.lng", test::germanFile);
    test::writeFile(env.appFolder() / "fr.lng", "LANGID=1036\r\n[$CONSTANTS]\r\nsvb_HTML_Logout=Fin\r\n"
                                                "svb_HTML_logout=encore\r\n");
    // The system reports 1031, but the stored choice decides which entry the list selects.
    env.options.systemLanguage = [] { return 1031; };
    EngineApplication& app = env.start();
    EXPECT_EQ(app.commands().languageNames().size(), 3u);
    // The list reads default (1033), German, French at indices 0, 1 and 2.
    EXPECT_EQ(app.commands().selectedLanguage(), 2) << "the stored language, although its file failed";
    EXPECT_EQ(app.languages().currentLanguageId(), 1033) << "the default stayed";
    EXPECT_TRUE(hasLine(app.engine(), "ERR: Language 1036 (" + (env.appFolder() / "fr.lng").string() +
                                          ") not loaded, the default language stays: Loading translations "
                                          "failed. Line 3: Duplicate constant name (\"svb_HTML_logout\")"));

    // Only successful switches emit: index 1, then index 0 for the -1 choice, while the failing
    // index 2 emits nothing.
    std::vector<int> switched;
    QObject::connect(&app.events(), &EngineEvents::languageSwitched,
                     [&](int index) { switched.push_back(index); });
    // An empty result means the switch succeeded; on failure the result holds the loader's error
    // text.
    EXPECT_FALSE(app.commands().selectLanguage(1));
    EXPECT_EQ(app.engine().text("svb_HTML_Logout"), "Abmelden");
    const auto error = app.commands().selectLanguage(2);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("Duplicate constant name"), std::string::npos) << *error;
    EXPECT_EQ(app.languages().currentLanguageId(), 1031) << "a file that fails keeps the language";
    EXPECT_FALSE(app.commands().selectLanguage(-1)) << "no entry chosen: the first";
    EXPECT_EQ(app.languages().currentLanguageId(), 1033);
    EXPECT_EQ(switched, (std::vector<int>{1, 0}));
    EXPECT_EQ(app.engine().text("svb_HTML_Logout"), "End session");
}

TEST(AdministratorPanel, TheLogFlagAtStartChecksTheViewAndShowsThePanel) {
    ApplicationWithSim env("IPCheckActive=0\n", "[HTTP]\nHTTPServerActive=0\n[Admin]\nLog=1\n");
    // create() builds the application without starting it, so the connections below catch the
    // signals emitted during start.
    EngineApplication& app = env.create();
    std::vector<std::string> told;
    QObject::connect(&app.events(), &EngineEvents::adminViewChanged,
                     [&](bool on) { told.push_back(on ? "view on" : "view off"); });
    QObject::connect(&app.events(), &EngineEvents::adminPanelShownChanged,
                     [&](bool shown) { told.push_back(shown ? "panel shown" : "panel hidden"); });
    env.start();
    EXPECT_EQ(told, (std::vector<std::string>{"view on", "panel shown"}));
    EXPECT_TRUE(app.admin().panelShown());
    EXPECT_TRUE(app.engine().adminView());

    // Turning the view off also hides the panel.
    app.admin().setAdminView(false);
    EXPECT_FALSE(app.engine().adminView());
    EXPECT_FALSE(app.admin().panelShown());
    // The access code must match exactly: with a trailing blank it is refused.
    EXPECT_FALSE(app.admin().accessCodeTyped(adminAccessCode() + " "));
    EXPECT_TRUE(app.admin().accessCodeTyped(adminAccessCode()));
    // Neither attempt writes the code into any memo line.
    for (const auto& line : app.mainWindow().memoLines())
        EXPECT_EQ(line.find(adminAccessCode()), std::string::npos) << "never logged";
}

} // namespace
} // namespace sentrovel
