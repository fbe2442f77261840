#pragma once

#include "AccessKeys.h"
#include "AdminPanel.h"
#include "AppFolders.h"
#include "ApplyFlags.h"
#include "EngineEvents.h"
#include "EngineServices.h"
#include "EngineSettings.h"
#include "EventLog.h"
#include "InstallationIdentity.h"
#include "MainWindowFacts.h"
#include "MainWindowPresenter.h"
#include "MainWindowState.h"
#include "MessagePoller.h"
#include "MonitorFiles.h"
#include "SiteNameTable.h"
#include "WorkerSnapshot.h"
#include "base/Clock.h"
#include "base/Guarded.h"
#include "base/ProgramVersion.h"

#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sentrovel {

namespace test {
class EngineSettingsEditor;
} // namespace test

struct EngineOptions {
    AppFolders folders;
    const Clock* clock = &SystemClock::instance();
    std::chrono::milliseconds messagePollInterval{5000};
    // Tests only: lowers the minimums of the checkout periods so runs follow each other quickly.
    std::optional<long> ipCheckPeriodFloor;
    // Tests only: rotates the log at this many blocks of 128 bytes instead of 16384.
    std::optional<std::uintmax_t> logRotationBlocks;
    std::string ipServer;                       // not empty: used instead of [IPCheck] IPServer
    int videoBasePort = monitor::videoBasePort; // tests run the component's stand-in elsewhere
    std::function<void()> shutDownBegins; // told before anything is stopped (a service manager waits for it)
};

// The two callers that send central-server commands, each with its busy flag.
enum class CentralCaller { IpCheckout, ServerUsers };

// The subsystems plugged into the life cycle; those left empty are skipped.
struct EngineServices {
    WebServerControl* webServer = nullptr;
    IpCheckoutControl* ipCheckout = nullptr;
    ServerAccountsControl* serverAccounts = nullptr;
    LocalAccountsControl* localAccounts = nullptr;
    LanguageControl* language = nullptr;
};

// The engine process: its state, the start-up routine, applySettings and the
// close paths. Lives on the main thread. Its settings are read-only to everyone
// but its command layer (EngineCommands, applySettings); connection threads read
// a WorkerSnapshot, and the few members they share beyond it are locked or atomic.
class Engine {
public:
    Engine(EngineOptions options, ShellView& shell);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void setServices(EngineServices services) { services_ = services; }
    const EngineServices& services() const { return services_; }
    const EngineOptions& options() const { return options_; }

    // A problem met before start-up (Engine.ini could not be created, say): it is
    // logged as soon as the log is open.
    void reportAtStartUp(std::string problem) { startUpProblems_.push_back(std::move(problem)); }
    // Runs the start-up routine; false when the engine cannot run (the log
    // cannot be opened): the process then ends with exit code 1.
    bool startUp();
    // Carries out the groups of `flags` in the order 2, 16, 4, 1, 8 (ApplyFlag),
    // announcing each (EngineEvents::settingsChanged).
    void applySettings(ApplyFlags flags);

    // The main window is asked to close: a real close only after requestClose()
    // (the tray's Close, the "Exit" message file) or endSession() (the desktop
    // session ends, SIGTERM); otherwise the window goes to the tray. A real close
    // while a central-server command waits cuts the command at once and shuts
    // down from the event loop once the command's caller has returned.
    bool closeQuery() const { return closeRequested_ || sessionEnding_; }
    void closeMainWindow();
    void requestClose();
    void endSession();
    bool hasShutDown() const { return shutDown_; }

    // A central-server command of `caller` begins or ends its wait for the server.
    void commandBusyChanged(CentralCaller caller, bool busy);

    // A failure that reached the main loop: logged, the engine goes on.
    void reportError(const std::exception& error);
    void reportError(std::string_view what);

    // The text of a language constant in the current language.
    std::string text(std::string_view constantName) const;
    // The same for the web pages, which go out in UTF-8: a constant's text, an 8-bit text from
    // outside (Monitor.ini's site names, a user name) and the language's tag ("en-US").
    std::string pageText(std::string_view constantName) const;
    std::string pageTextOf(std::string_view eightBitText) const;
    std::string pageLanguageTag() const;
    // Moves whenever the pages' language texts change (never without a language).
    std::uint64_t pageTextsVersion() const;

    const Clock& clock() const { return *options_.clock; }
    const AppFolders& folders() const { return options_.folders; }
    const EngineSettings& settings() const { return settings_; }
    ProfileFile engineIni() const { return ProfileFile(options_.folders.engineIni()); }
    EventLog& log() { return log_; }
    // The main window's words; the log writes its memo, the presenter the rest.
    MainWindowState& state() { return state_; }
    const MainWindowState& state() const { return state_; }
    // What the subsystems report for the main window; the presenter words it.
    MainWindowFacts& facts() { return facts_; }
    const MainWindowFacts& facts() const { return facts_; }
    MainWindowPresenter& presenter() { return presenter_; }
    EngineEvents& events() { return events_; }
    const EngineEvents& events() const { return events_; }
    AdminPanel& admin() { return admin_; }
    ShellView& shell() { return shell_; }
    const InstallationIdentity& identity() const { return identity_; }
    const std::string& requestPrefix() const { return requestPrefix_; }
    const std::string& localIp() const { return facts_.localAddress(); }
    const SiteNameTable& siteNames() const { return siteNames_; }
    long authMode() const { return settings_.authMode; }
    bool closingDown() const { return closingDown_; }

    // What connection threads read: taken whole, never changed once taken.
    std::shared_ptr<const WorkerSnapshot> workerSnapshot() const { return workerSnapshot_.get(); }
    // Shared with connection threads: renewed by the IP checkout, read by admission.
    AccessKeys& accessKeys() { return accessKeys_; }
    const std::atomic<bool>& adminView() const { return admin_.adminView(); }

private:
    // The command layer changes the settings, then puts them into effect with applySettings.
    friend class EngineCommands;
    friend class test::EngineSettingsEditor;
    EngineSettings& settingsToChange();
    // A new snapshot for connection threads, made from the settings, the facts and the site names.
    void publishWorkerSnapshot();

    void takeIdentity();
    void writeBanner(const char* title);
    void readSettings();
    void writeDefaultAccount();
    void findLocalIP();
    void pollMessages();
    void writeSettings();
    void beginClosing();
    void shutDown();

    EngineOptions options_;
    ShellView& shell_;
    EngineServices services_;
    EngineEvents events_;
    AdminPanel admin_{events_};
    MainWindowFacts facts_;
    MainWindowState state_;
    MainWindowPresenter presenter_{facts_, state_, [this](std::string_view name) { return text(name); }};
    EventLog log_;
    EngineSettings settings_;
    InstallationIdentity identity_;
    std::string requestPrefix_;
    AccessKeys accessKeys_;
    SiteNameTable siteNames_;
    Guarded<std::shared_ptr<const WorkerSnapshot>> workerSnapshot_{std::make_shared<const WorkerSnapshot>()};
    std::atomic<bool> closingDown_{false};
    bool closeRequested_ = false;
    bool sessionEnding_ = false;
    bool shutDown_ = false;
    int commandsWaiting_ = 0;
    std::vector<std::string> startUpProblems_;
    std::optional<MessagePoller> messagePoller_; // once the folders are known
    QTimer messagesTimer_;
};

} // namespace sentrovel
