#pragma once

#include "CentralSim.h"
#include "core/Engine.h"
#include "core/HeadlessShell.h"
#include "support/QtApp.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sentrovel::test {

// Processes the event loop until the condition holds or the limit passes.
inline bool spinUntil(const std::function<bool()>& condition, int limitMs = 10000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A simulator on a free loopback port, keeping its files in `folder`.
inline sim::SimOptions simOnAnyPort(const std::filesystem::path& folder) {
    sim::SimOptions options;
    options.port = 0;
    options.dataFolder = folder;
    options.enginePort = 8080;
    return options;
}

// The log memo without the date-time stamps: "LOG: Checking IP ...".
inline std::vector<std::string> logLines(const Engine& engine) {
    std::vector<std::string> lines;
    for (const auto& line : const_cast<Engine&>(engine).state().memoLines()) {
        const auto mark = line.find(" > ");
        lines.push_back(mark == std::string::npos ? line : line.substr(mark + 3));
    }
    return lines;
}

// The lines logged after the first `from` lines.
inline std::vector<std::string> linesAfter(const Engine& engine, std::size_t from) {
    const auto lines = logLines(engine);
    return {lines.begin() + static_cast<long>(std::min(from, lines.size())), lines.end()};
}

inline bool hasLine(const Engine& engine, const std::string& line) {
    const auto lines = logLines(engine);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A real engine (temporary folders, headless shell, administrator view on)
// whose IPServer is a central-server simulator on loopback.
class EngineWithSim {
public:
    explicit EngineWithSim(const std::string& ipCheckSection = "IPCheckActive=0\n")
        : sim_(std::make_unique<sim::CentralSim>(simOnAnyPort(folder_.path() / "sim"))) {
        qtApp();
        sim_->start();
        writeFile(data() / "Installation.ini",
                  "[Installation]\nInstallationId=INST-1\nCustomerId=C1\n"
                  "CustomerKey=K1\nWebUser=viewer\nWebPassword=pw\nHostId=HOST-1\n");
        // A section naming its own IPServer (an unreachable one, say) keeps it.
        const std::string server =
            ipCheckSection.find("IPServer=") == std::string::npos ? "IPServer=" + sim_->url() + "\n" : "";
        writeFile(data() / "Engine.ini",
                  "[Admin]\nLog=1\n[HTTP]\nHTTPServerActive=0\n[IPCheck]\n" + server + ipCheckSection);
    }

    // Creates the engine; `plug` creates the subsystems under test and returns the services to set.
    Engine& create(const std::function<EngineServices(Engine&)>& plug) {
        EngineOptions options;
        options.folders = chooseAppFolders(folder_.path() / "app/", data());
        options.ipCheckPeriodFloor = 1;
        engine_ = std::make_unique<Engine>(options, shell_);
        engine_->setServices(plug(*engine_));
        return *engine_;
    }
    bool startUp() { return engine_->startUp(); }

    std::filesystem::path data() const { return folder_.path() / "data/"; }
    sim::CentralSim& sim() { return *sim_; }
    Engine& engine() { return *engine_; }
    HeadlessShell& shell() { return shell_; }

private:
    TempFolder folder_;
    std::unique_ptr<sim::CentralSim> sim_;
    HeadlessShell shell_;
    std::unique_ptr<Engine> engine_;
};

} // namespace sentrovel::test
