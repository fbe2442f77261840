#pragma once

#include "application/EngineApplication.h"
#include "central/EngineWithSim.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace sentrovel::test {

// The whole engine as a program holds it (EngineApplication), headless, in temporary
// folders, with a central-server simulator on loopback as its IPServer. Start-up
// runs here without the program's event loop; tests spin the loop as they need.
class ApplicationWithSim {
public:
    // `ipCheck`: the rest of [IPCheck]; `sections`: any other sections of Engine.ini.
    explicit ApplicationWithSim(const std::string& ipCheck = "IPCheckActive=0\n",
                                const std::string& sections = "[HTTP]\nHTTPServerActive=0\n")
        : sim_(std::make_unique<sim::CentralSim>(simOnAnyPort(folder_.path() / "sim"))) {
        qtApp();
        sim_->start();
        std::filesystem::create_directories(appFolder());
        writeFile(data() / "Installation.ini",
                  "[Installation]\nInstallationId=INST-1\nCustomerId=C1\n"
                  "CustomerKey=K1\nWebUser=viewer\nWebPassword=pw\nHostId=HOST-1\n");
        writeFile(data() / "Engine.ini", "[IPCheck]\nIPServer=" + sim_->url() + "\n" + ipCheck + sections);
        options.applicationFolder = appFolder();
        options.dataFolder = data();
    }

    // The accounts the simulator holds for this installation before start-up.
    void serverAccounts(const std::vector<sim::SimAccount>& accounts) {
        sim_->store().update("INST-1", [&](sim::Installation& installation) {
            installation.accounts = accounts;
            return 0;
        });
    }
    // The windows a desktop puts in place of the headless shell (before create()).
    void useShell(ShellView& shell) { shellInUse_ = &shell; }
    EngineApplication& create() {
        app_ = std::make_unique<EngineApplication>(options, *shellInUse_);
        return *app_;
    }
    // Creates the application when needed and runs start-up.
    EngineApplication& start() {
        if (!app_)
            create();
        EXPECT_TRUE(app_->engine().startUp());
        journalStart_ = sim_->journal().size();
        return *app_;
    }
    void destroy() { app_.reset(); }

    // The commands the simulator received since start-up, as "command name=... pass=...".
    std::vector<std::string> journal() const {
        const auto all = sim_->journal();
        return {all.begin() + static_cast<long>(std::min(journalStart_, all.size())), all.end()};
    }
    std::string engineIniText() const { return readFile(data() / "Engine.ini"); }
    std::string logFileText() const { return readFile(data() / "Logs/Log-Engine.txt"); }

    std::filesystem::path appFolder() const { return folder_.path() / "app/"; }
    std::filesystem::path data() const { return folder_.path() / "data/"; }
    sim::CentralSim& sim() { return *sim_; }
    EngineApplication& app() { return *app_; }
    Engine& engine() { return app_->engine(); }
    HeadlessShell& shell() { return shell_; }

    ApplicationOptions options;

private:
    TempFolder folder_;
    std::unique_ptr<sim::CentralSim> sim_;
    HeadlessShell shell_;
    ShellView* shellInUse_ = &shell_;
    std::unique_ptr<EngineApplication> app_;
    std::size_t journalStart_ = 0;
};

} // namespace sentrovel::test
