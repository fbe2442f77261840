// Program entry: single-instance guard, then the engine in a Qt event loop, with its
// windows and tray icon on a desktop, until a real close (the "Exit" message file,
// SIGTERM/SIGINT, the tray's Close or the end of the desktop session).
#include "SystemdNotifier.h"
#include "application/EngineApplication.h"
#include "base/DataFolderLock.h"
#include "base/EventLoopGuard.h"
#include "base/InstanceGuard.h"
#include "base/RacingClock.h"
#include "core/HeadlessShell.h"
#include "core/LogRotation.h"
#include "ui/DesktopShell.h"
#include "ui/DesktopWindows.h"

#include <QApplication>
#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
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
    RacingClock::Pace clockPace;
    std::optional<std::uintmax_t> logRotationBlocks;

    bool clockRaces() const { return clockPace.rate > 1 || clockPace.swing.count() > 0; }
    std::optional<int> videoBasePort;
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
    "  --video-base-port N      relay the sites' videos from ports N + site (default 6000; for tests)\n"
    "  --clock-rate N           run the engine's wall clock N times as fast (for long runs)\n"
    "  --clock-swing-ms N       and set it back an hour for every other N ms (for long runs)\n"
    "  --log-rotate-kb N        rotate the log at N KB instead of 2 MB (for tests)\n"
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
        } else if (argument == "--video-base-port" && i + 1 < argc) {
            // Tests run the monitoring component's stand-in on ports of their own.
            line.videoBasePort = std::clamp(std::atoi(argv[++i]), 1, 65535 - 4);
        } else if (argument == "--clock-rate" && i + 1 < argc) {
            // A month of sessions, stamps and rotations in an hour; the installed engine keeps real time.
            line.clockPace.rate = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--clock-swing-ms" && i + 1 < argc) {
            line.clockPace.swing = std::chrono::milliseconds(std::max(0, std::atoi(argv[++i])));
        } else if (argument == "--log-rotate-kb" && i + 1 < argc) {
            // Rotations every few seconds for long runs; the installed engine rotates at 2 MB.
            line.logRotationBlocks =
                std::uintmax_t(std::max(1, std::atoi(argv[++i]))) * 1024 / rotationBlockSize;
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

bool environmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// The windows need a display; a display that cannot be opened leaves the engine headless
// (it would otherwise end the program), so Qt falls back to its offscreen platform then.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv, bool& windows) {
    if (!windows)
        return std::make_unique<EventLoopGuard<QCoreApplication>>(argc, argv);
    const bool platformChosen = environmentSet("QT_QPA_PLATFORM");
    // X11 first, through XWayland on a Wayland desktop: a Wayland client cannot place its own
    // window, and the main window's kept position and the dialogs' centring need that; a
    // Wayland desktop without XWayland still gets the windows.
    if (!platformChosen)
        ::setenv("QT_QPA_PLATFORM", "xcb;wayland;offscreen", 1);
    auto application = std::make_unique<EventLoopGuard<QApplication>>(argc, argv);
    if (!platformChosen) {
        // Programs the windows start (the browser) choose their own platform.
        ::unsetenv("QT_QPA_PLATFORM");
        if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
            std::cerr << "Sentrovel: the display cannot be opened; running without windows." << std::endl;
            windows = false;
        }
    }
    return application;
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

    bool windows = !commandLine.headless && (environmentSet("DISPLAY") || environmentSet("WAYLAND_DISPLAY") ||
                                             environmentSet("QT_QPA_PLATFORM"));
    const std::unique_ptr<QCoreApplication> application = makeApplication(argc, argv, windows);
    QCoreApplication::setApplicationName("Sentrovel");

    HeadlessShell headlessShell;
    DesktopShell desktopShell;
    ShellView& shell = windows ? static_cast<ShellView&>(desktopShell) : headlessShell;
    ApplicationOptions options;
    options.applicationFolder = executable.parent_path() / "";
    fs::current_path(options.applicationFolder);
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
    options.dataFolder = *dataFolder;
    options.engine.messagePollInterval = commandLine.messagePollInterval;
    options.engine.ipCheckPeriodFloor = commandLine.ipCheckPeriodFloor;
    options.engine.ipServer = commandLine.ipServer;
    if (commandLine.videoBasePort)
        options.engine.videoBasePort = *commandLine.videoBasePort;
    options.engine.logRotationBlocks = commandLine.logRotationBlocks;
    std::optional<RacingClock> racingClock;
    if (commandLine.clockRaces()) {
        racingClock.emplace(SystemClock::instance().now(), commandLine.clockPace);
        options.engine.clock = &*racingClock;
    }
    const SystemdNotifier systemd;
    options.startedUp = [&systemd] { systemd.ready(); };
    options.engine.shutDownBegins = [&systemd] { systemd.stopping(); };

    std::optional<EngineApplication> engine;
    try {
        engine.emplace(std::move(options), shell);
    } catch (const std::system_error& error) {
        // Without the handling of SIGTERM a service would end without its closing banner.
        shell.warn(error.what());
        return 1;
    }
    headlessShell.logWarningsTo(engine->engine().log());
    if (!windows)
        return engine->run();
    // Made before start-up, so the first language switch labels them too; gone before the engine.
    DesktopWindows desktop(*engine, desktopShell);
    return engine->run(QApplication::exec);
}
