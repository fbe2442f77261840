#pragma once

#include "EngineServices.h"

#include <functional>
#include <string>
#include <vector>

namespace sentrovel {

class EventLog;

// The windows of a run without a desktop: positions and dialog values are
// kept in memory, warnings go to standard error and the event log, quit
// leaves the Qt loop.
class HeadlessShell final : public ShellView {
public:
    // The nominal screen and main window used for the default corner position.
    static constexpr long screenWidth = 1920, screenHeight = 1080;
    static constexpr long windowWidth = 711, windowHeight = 334;

    void enableTray() override {}
    void showMainWindow() override { mainWindowShown = true; }
    void hideToTray() override { mainWindowShown = false; }
    void placeMainWindow(std::optional<long> left, std::optional<long> top) override;
    std::pair<long, long> mainWindowPosition() const override { return {left, top}; }
    void showAuthMode(long mode) override { authMode = mode; }
    void showIpCheckSettings(const IpCheckSettings& shown) override { ipCheck = shown; }
    void resetSettingsGroups() override {}
    void warn(const std::string& text) override;
    void quit() override;
    // Warnings are also logged (as ERR) once the log is open.
    void logWarningsTo(EventLog& log) { log_ = &log; }

    bool mainWindowShown = false;
    long left = 0, top = 0;
    long authMode = 0;
    IpCheckSettings ipCheck;
    std::vector<std::string> warnings;

private:
    EventLog* log_ = nullptr;
};

} // namespace sentrovel
