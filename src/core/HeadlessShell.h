#pragma once

#include "EngineServices.h"

#include <string>
#include <vector>

namespace sentrovel {

class EventLog;

// The windows of a run without a desktop: the main window's position is kept
// in memory, warnings go to standard error and the event log.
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
    void warn(const std::string& text) override;
    // Warnings are also logged (as ERR) once the log is open.
    void logWarningsTo(EventLog& log) { log_ = &log; }

    bool mainWindowShown = false;
    long left = 0, top = 0;
    std::vector<std::string> warnings;

private:
    EventLog* log_ = nullptr;
};

} // namespace sentrovel
