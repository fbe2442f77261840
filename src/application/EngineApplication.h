#pragma once

#include "EngineForWindows.h"
#include "TerminationSignals.h"
#include "UsersModel.h"
#include "accounts/LocalAccounts.h"
#include "central/ServerAccounts.h"
#include "core/Engine.h"
#include "core/EngineCommands.h"
#include "ipcheck/IpCheckout.h"
#include "lang/LanguageLocale.h"
#include "lang/LanguageManager.h"
#include "lang/MainWindowTranslations.h"
#include "web/pages/RequestRouter.h"
#include "web/server/WebServer.h"

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace sentrovel {

// The process's exit code when it had to end with web requests still running: a service
// manager sees that the stop was not clean.
inline constexpr int exitCodeWithRequestsLeftRunning = 2;

struct ApplicationOptions {
    std::filesystem::path applicationFolder; // the program's folder: Engine.ini may be here, HTML/, *.lng
    std::filesystem::path dataFolder;        // the user's application-data folder + "Morvena/"
    EngineOptions engine;                    // its folders are chosen from the two above
    std::function<int()> systemLanguage = systemLanguageId;
    std::function<void()> startedUp; // once start-up is done, before the event loop (a service is ready)
    // How long the exit waits for requests still running after the web server's stop
    // (a file on a hung network share, say) before it ends the process without them. With
    // the stop's own wait, the whole exit stays within the 10 s a service manager is used to.
    std::chrono::milliseconds workerGrace{std::chrono::seconds(3)};
};

// The engine and every subsystem, built in order and torn down in a safe order:
// the one object a program holds. Views (the desktop windows) read its state,
// listen to its signals and call its commands, all on the main thread, through
// EngineForWindows:
//   mainWindow()  the main window's state and its change signals (log lines, grid rows, panels,
//                 IP status, web server button);
//   events()      settings groups applied, ipRequestBusy and serverUsersBusy, language switched,
//                 administrator view and panel;
//   commands()    web server toggle, Check now, clear log, the settings dialog's Apply and Undo,
//                 the language list;
//   admin()       the administrator panel: access code, administrator view, traces;
//   users()       the users dialogs;
//   engine()      the close paths (closeMainWindow, requestClose, endSession) and the values.
// Windows that register with languages() must be gone before this object is.
class EngineApplication final : public EngineForWindows {
public:
    // Fixes the folders (a failure to create Engine.ini is a warning, not an end),
    // scans the language files and assembles the subsystems; nothing runs yet.
    EngineApplication(ApplicationOptions options, ShellView& shell);
    // The web server first (stopped, its workers finished while their hand-offs are
    // served, also after a stop that timed out), then the request router, then the rest.
    ~EngineApplication();
    EngineApplication(const EngineApplication&) = delete;
    EngineApplication& operator=(const EngineApplication&) = delete;

    // Start-up, then the event loop until a real close has shut the engine down;
    // the process's exit code (1 when the log cannot be opened). A desktop passes
    // QApplication::exec as the loop.
    int run(const std::function<int()>& eventLoop = QCoreApplication::exec);

    Engine& engine() { return engine_; }
    const MainWindowState& mainWindow() const override { return engine_.state(); }
    const EngineEvents& events() const override { return engine_.events(); }
    EngineCommands& commands() override { return commands_; }
    AdminPanel& admin() override { return engine_.admin(); }
    UsersModel& users() override { return users_; }
    LanguageManager& languages() override { return languages_; }
    // The main window's translatable texts: the desktop window adds its widgets' properties.
    MainWindowTranslations& mainWindowTexts() { return mainWindowTexts_; }
    WindowTranslator& mainWindowTranslator() override { return mainWindowTexts_.controller(); }
    std::string text(std::string_view constantName) const override { return engine_.text(constantName); }
    void closeMainWindow() override { engine_.closeMainWindow(); }
    void requestClose() override { engine_.requestClose(); }
    void endSession() override { engine_.endSession(); }
    bool hasShutDown() const override { return engine_.hasShutDown(); }
    IpCheckout& ipCheckout() { return ipCheckout_; }
    WebServer& webServer() { return webServer_; }
    RequestRouter& router() { return router_; }

private:
    EngineOptions engineOptions();

    ApplicationOptions options_;
    std::string folderProblem_;
    LanguageManager languages_;
    Engine engine_;
    MainWindowTranslations mainWindowTexts_;
    LocalAccounts localAccounts_;
    IpCheckout ipCheckout_;
    ServerAccounts serverAccounts_;
    WebServer webServer_;
    RequestRouter router_;
    EngineCommands commands_;
    UsersModel users_;
    TerminationSignals termination_;
};

} // namespace sentrovel
