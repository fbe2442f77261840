// Program entry: single-instance guard, then the engine in a Qt event loop
// until a real close (the "Exit" message file, SIGTERM/SIGINT, or the tray's Close).
#include "application/EngineApplication.h"
#include "core/HeadlessShell.h"
#include "core/InstanceGuard.h"

#include <QCoreApplication>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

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
    const auto guard = InstanceGuard::acquire(applicationTitle(executable));
    if (!guard)
        return 0;

    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName("Sentrovel");

    HeadlessShell shell;
    ApplicationOptions options;
    options.applicationFolder = executable.parent_path() / "";
    fs::current_path(options.applicationFolder);
    const auto dataFolder = dataFolderFromEnvironment();
    if (!dataFolder) {
        shell.warn("Cannot find the application-data folder: neither XDG_DATA_HOME nor HOME is set.");
        return 1;
    }
    options.dataFolder = *dataFolder;
    options.messagePollInterval = commandLine.messagePollInterval;
    options.ipCheckPeriodFloor = commandLine.ipCheckPeriodFloor;
    options.ipServer = commandLine.ipServer;

    EngineApplication engine(std::move(options), shell);
    shell.logWarningsTo(engine.engine().log());
    return engine.run();
}
