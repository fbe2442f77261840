#pragma once

#include <QSystemTrayIcon>
#include <functional>
#include <memory>

namespace sentrovel {

class DesktopShell;
class EngineApplication;
class EscapeKeyFilter;
class SystemTray;
class TForm_SVL_Info;
class TForm_SVL_Principal;
class TForm_SVL_Settings;
class TForm_SVL_UserEdit;
class TForm_SVL_Users;

// Every window of the desktop, made in order (main window, users, information,
// settings, edit user) before the engine starts up, so their texts follow the first
// language switch; with the tray icon and the Escape key filter. Attached to the
// shell while they exist; they must be gone before the engine is.
class DesktopWindows {
public:
    DesktopWindows(EngineApplication& application, DesktopShell& shell,
                   std::function<bool()> trayAvailable = &QSystemTrayIcon::isSystemTrayAvailable);
    ~DesktopWindows();
    DesktopWindows(const DesktopWindows&) = delete;
    DesktopWindows& operator=(const DesktopWindows&) = delete;

    TForm_SVL_Principal& mainWindow() { return *mainWindow_; }
    TForm_SVL_Users& users() { return *users_; }
    TForm_SVL_Info& info() { return *info_; }
    TForm_SVL_Settings& settings() { return *settings_; }
    TForm_SVL_UserEdit& userEdit() { return *userEdit_; }
    SystemTray& tray() { return *tray_; }

    // The desktop session ends: a real close.
    void endSession();

private:
    EngineApplication& application_;
    DesktopShell& shell_;
    std::unique_ptr<TForm_SVL_Principal> mainWindow_;
    std::unique_ptr<SystemTray> tray_;
    // Owned by the main window.
    TForm_SVL_Users* users_;
    TForm_SVL_Info* info_;
    TForm_SVL_Settings* settings_;
    TForm_SVL_UserEdit* userEdit_;
    std::unique_ptr<EscapeKeyFilter> escapeKeyFilter_;
};

} // namespace sentrovel
