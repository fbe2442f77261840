// Program entry: single-instance guard, then the engine in a Qt event loop
// until a real close (the "Exit" message file, SIGTERM/SIGINT, or the tray's Close).
#include "TerminationSignals.h"
#include "accounts/LocalAccounts.h"
#include "central/ServerAccounts.h"
#include "core/Engine.h"
#include "core/HeadlessShell.h"
#include "core/InstanceGuard.h"
#include "ipcheck/IpCheckout.h"
#include "lang/BuiltInConstants.h"
#include "lang/LanguageLocale.h"
#include "lang/MainWindowTranslations.h"
#include "lang/TDKLanguageManager.h"
#include "web/pages/RequestRouter.h"
#include "web/server/WebServer.h"

#include <QCoreApplication>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

namespace fs = std::filesystem;
using namespace sentrovel;

namespace {

struct CommandLine {
    bool headless = false;
    std::chrono::milliseconds messagePollInterval{5000};
    std::optional<long> ipCheckPeriodFloor;
    std::string ipServer;
};

CommandLine parseCommandLine(int argc, char** argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--headless") {
            line.headless = true;
        } else if (argument == "--message-poll-ms" && i + 1 < argc) {
            // Tests shorten the message files poll; the installed engine keeps 5000 ms.
            line.messagePollInterval = std::chrono::milliseconds(std::max(10, std::atoi(argv[++i])));
        } else if (argument == "--ip-period-floor-ms" && i + 1 < argc) {
            // Tests run checkout periods below the minimums of Engine.ini; the installed engine never does.
            line.ipCheckPeriodFloor = std::max(10, std::atoi(argv[++i]));
        } else if (argument == "--ip-server" && i + 1 < argc) {
            // Points this run at a stand-in central server without touching Engine.ini.
            line.ipServer = argv[++i];
        } else {
            std::cerr << "Usage: sentrovel [--headless] [--message-poll-ms N] [--ip-period-floor-ms N] "
                         "[--ip-server URL]\n";
            std::exit(2);
        }
    }
    return line;
}

fs::path executablePath(const char* argv0) {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::absolute(argv0) : self;
}

} // namespace

int main(int argc, char** argv) {
    const CommandLine commandLine = parseCommandLine(argc, argv);
    const fs::path executable = executablePath(argv[0]);
    const auto lock = InstanceGuard::acquire(applicationTitle(executable));
    if (!lock.guard) {
        // Only a copy already running ends silently; a lock that cannot be made is an error.
        if (lock.heldByAnother)
            return 0;
        std::cerr << "Sentrovel: " << lock.problem << std::endl;
        return 1;
    }

    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName("Sentrovel");

    const fs::path applicationFolder = executable.parent_path() / "";
    fs::current_path(applicationFolder);
    HeadlessShell shell;
    const auto dataFolder = dataFolderFromEnvironment();
    if (!dataFolder) {
        shell.warn("Cannot find the application-data folder: neither XDG_DATA_HOME nor HOME is set.");
        return 1;
    }
    EngineOptions options;
    options.messagePollInterval = commandLine.messagePollInterval;
    options.ipCheckPeriodFloor = commandLine.ipCheckPeriodFloor;
    options.ipServer = commandLine.ipServer;
    try {
        options.folders = chooseAppFolders(applicationFolder, *dataFolder);
    } catch (const std::exception& error) {
        shell.warn(error.what());
        return 1;
    }

    TDKLanguageManager languages(builtInConstantsResource(), systemLanguageId);
    languages.scanForLanguageFiles(applicationFolder);

    Engine engine(std::move(options), shell);
    shell.logWarningsTo(engine.log());
    MainWindowTranslations mainWindowTexts(languages, engine.state());
    LocalAccounts localAccounts(engine.engineIni());
    EngineServices services;
    services.language = &languages;
    services.localAccounts = &localAccounts;
    IpCheckout ipCheckout(engine);
    services.ipCheckout = &ipCheckout;
    ServerAccounts serverAccounts(engine);
    services.serverAccounts = &serverAccounts;
    WebServer webServer(engine);
    RequestRouter router(engine, webServer, localAccounts, applicationFolder / "HTML");
    webServer.setRequestHandler(router);
    services.webServer = &webServer;
    engine.setServices(services);
    std::optional<TerminationSignals> termination;
    try {
        termination.emplace([&engine] { engine.endSession(); });
    } catch (const std::system_error& error) {
        shell.warn(error.what());
        return 1;
    }
    if (!engine.startUp())
        return 1;
    if (engine.hasShutDown())
        return 0;
    return QCoreApplication::exec();
}
