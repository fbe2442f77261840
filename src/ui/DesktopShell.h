#pragma once

#include "core/EngineServices.h"

namespace sentrovel {

class LanguageManager;
class MainWindow;
class SystemTray;

// The windows as the engine's life cycle sees them: the main window's placement,
// showing it and sending it to the tray, and warnings as message boxes. It exists
// before the windows (the engine is built with it) and acts on them once they are attached.
class DesktopShell final : public ShellView {
public:
    void attach(MainWindow* mainWindow, SystemTray* tray, const LanguageManager* languages);

    void enableTray() override;
    void showMainWindow() override;
    // To the tray; where the desktop has no notification area, minimised instead,
    // so the window can always be found again.
    void hideToTray() override;
    void placeMainWindow(std::optional<long> left, std::optional<long> top) override;
    std::pair<long, long> mainWindowPosition() const override;
    void warn(const std::string& text) override;

private:
    bool trayAvailable() const;

    MainWindow* mainWindow_ = nullptr;
    SystemTray* tray_ = nullptr;
    const LanguageManager* languages_ = nullptr;
};

} // namespace sentrovel
