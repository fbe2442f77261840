#pragma once

#include "AccessKeys.h"
#include "AppFolders.h"
#include "Clock.h"
#include "EngineServices.h"
#include "EngineSettings.h"
#include "EventLog.h"
#include "Guarded.h"
#include "InstallationIdentity.h"
#include "MainWindowState.h"
#include "SiteNameTable.h"

#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sentrovel {

inline constexpr const char* programVersion = "1.00.043";

// Which parts ApplySettings puts into effect; always carried out in the order 2, 16, 4, 1, 8.
enum ApplyFlag : int {
    WriteSettings = 1,
    WebServerState = 2,
    RearmIpCheckout = 4,
    SaveLocalAccounts = 8,
    AuthModeButtons = 16,
    AllSettings = 31,
};

struct EngineOptions {
    AppFolders folders;
    const Clock* clock = &SystemClock::instance();
    std::chrono::milliseconds messagePollInterval{5000};
    // Tests only: lowers the minimums of the checkout periods so runs follow each other quickly.
    std::optional<long> ipCheckPeriodFloor;
    std::string ipServer;                 // not empty: used instead of [IPCheck] IPServer
    std::function<void()> shutDownBegins; // told before anything is stopped (a service manager waits for it)
};

// The subsystems plugged into the life cycle; those left empty are skipped.
struct EngineServices {
    WebServerControl* webServer = nullptr;
    IpCheckoutControl* ipCheckout = nullptr;
    ServerAccountsControl* serverAccounts = nullptr;
    LocalAccountsControl* localAccounts = nullptr;
    LanguageControl* language = nullptr;
};

// The engine process: its state, the start-up routine, ApplySettings and the
// close paths. Lives on the main thread; the members that connection threads
// read are locked or atomic.
class Engine {
public:
    Engine(EngineOptions options, ShellView& shell);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void setServices(EngineServices services) { services_ = services; }

    // Runs the start-up routine; false when the engine cannot run (the log
    // cannot be opened): the process then ends with exit code 1.
    bool startUp();
    void ApplySettings(int flags);

    // The main window is asked to close: a real close only after requestClose()
    // or endSession(); otherwise the window goes to the tray.
    bool closeQuery() const { return closeRequested_ || sessionEnding_; }
    void closeMainWindow();
    void requestClose();
    void endSession();
    bool hasShutDown() const { return shutDown_; }

    // A failure that reached the main loop: logged, the engine goes on.
    void reportError(const std::exception& error);

    // The text of a language constant in the current language.
    std::string text(std::string_view constantName) const;

    const Clock& clock() const { return *options_.clock; }
    const AppFolders& folders() const { return options_.folders; }
    EngineSettings& settings() { return settings_; }
    const EngineSettings& settings() const { return settings_; }
    ProfileFile engineIni() const { return ProfileFile(options_.folders.engineIni()); }
    EventLog& log() { return log_; }
    MainWindowState& state() { return state_; }
    ShellView& shell() { return shell_; }
    const InstallationIdentity& identity() const { return identity_; }
    const std::string& RequestPrefix() const { return requestPrefix_; }
    const std::string& LocalIP() const { return localIP_; }

    // Shared with connection threads.
    AccessKeys& accessKeys() { return accessKeys_; }
    SiteNameTable& siteNames() { return siteNames_; }
    Guarded<std::string>& LastPublicIP() { return lastPublicIP_; }
    std::atomic<bool>& AdminView() { return adminView_; }
    std::atomic<long>& AuthMode() { return authMode_; }
    std::atomic<bool>& ClosingDown() { return closingDown_; }

private:
    void takeIdentity();
    void writeBanner(const char* title);
    void readSettings();
    void writeDefaultAccount();
    void findLocalIP();
    void pollMessages();
    void writeSettings();
    void shutDown();

    EngineOptions options_;
    ShellView& shell_;
    EngineServices services_;
    MainWindowState state_;
    EventLog log_;
    EngineSettings settings_;
    InstallationIdentity identity_;
    std::string requestPrefix_;
    std::string localIP_;
    AccessKeys accessKeys_;
    SiteNameTable siteNames_;
    Guarded<std::string> lastPublicIP_;
    std::atomic<bool> adminView_{false};
    std::atomic<long> authMode_{0};
    std::atomic<bool> closingDown_{false};
    bool closeRequested_ = false;
    bool sessionEnding_ = false;
    bool shutDown_ = false;
    QTimer messagesTimer_;
};

} // namespace sentrovel
