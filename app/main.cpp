// Program entry: single-instance guard, then the engine in a Qt event loop
// until a real close (the "Exit" message file, SIGTERM/SIGINT, or the tray's Close).
#include "SystemdNotifier.h"
#include "TerminationSignals.h"
#include "accounts/LocalAccounts.h"
#include "central/ServerAccounts.h"
#include "core/DataFolderLock.h"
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

const char* const usage =
    "Usage: sentrovel [OPTION]...\n"
    "The web-facing engine of a Sentrovel video-surveillance installation: it keeps the\n"
    "computer reachable through the central server and serves the remote viewers' web site.\n"
    "\n"
    "  --headless               run without windows (as the system service does)\n"
    "  --message-poll-ms N      poll the message files every N ms (default 5000; for tests)\n"
    "  --ip-period-floor-ms N   allow IP checkout periods below their minimums (for tests)\n"
    "  --ip-server URL          use this central server instead of [IPCheck] IPServer\n"
    "  --help                   show this help and end\n"
    "  --version                show the version and end\n"
    "\n"
    "Engine.ini is read beside the program when it is there, else in the data folder\n"
    "$XDG_DATA_HOME/Morvena/ (~/.local/share/Morvena/), which also holds Installation.ini\n"
    "and the log. One copy runs per data folder.\n";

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
        } else if (argument == "--help") {
            std::cout << usage;
            std::exit(0);
        } else if (argument == "--version") {
            std::cout << "Sentrovel " << programVersion << "\n";
            std::exit(0);
        } else {
            std::cerr << "sentrovel: unknown option or missing value: " << argument
                      << "\nTry 'sentrovel --help' for more information.\n";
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
    // Before anything in the data folder is touched: a second engine on it leaves it alone.
    std::optional<DataFolderLock> dataFolderLock;
    try {
        dataFolderLock.emplace(DataFolderLock::acquire(*dataFolder));
    } catch (const std::exception& error) {
        shell.warn(error.what());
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
    const SystemdNotifier systemd;
    options.shutDownBegins = [&systemd] { systemd.stopping(); };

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
    systemd.ready();
    if (engine.hasShutDown())
        return 0;
    return QCoreApplication::exec();
}
