#pragma once

#include <QSystemTrayIcon>
#include <functional>
#include <memory>

namespace sentrovel {

class DesktopShell;
class EngineForWindows;
class EscapeKeyFilter;
class SystemTray;
class AboutDialog;
class MainWindow;
class SettingsDialog;
class UserEditDialog;
class UsersDialog;

// Every window of the desktop, made in order (main window, users, information,
// settings, edit user) before the engine starts up, so their texts follow the first
// language switch; with the tray icon and the Escape key filter. Attached to the
// shell while they exist; they must be gone before the engine is.
class DesktopWindows {
public:
    DesktopWindows(EngineForWindows& application, DesktopShell& shell,
                   std::function<bool()> trayAvailable = &QSystemTrayIcon::isSystemTrayAvailable);
    ~DesktopWindows();
    DesktopWindows(const DesktopWindows&) = delete;
    DesktopWindows& operator=(const DesktopWindows&) = delete;

    MainWindow& mainWindow() { return *mainWindow_; }
    UsersDialog& users() { return *users_; }
    AboutDialog& info() { return *info_; }
    SettingsDialog& settings() { return *settings_; }
    UserEditDialog& userEdit() { return *userEdit_; }
    SystemTray& tray() { return *tray_; }

    // The desktop session ends: a real close.
    void endSession();

private:
    EngineForWindows& application_;
    DesktopShell& shell_;
    std::unique_ptr<MainWindow> mainWindow_;
    std::unique_ptr<SystemTray> tray_;
    // Owned by the main window.
    UsersDialog* users_;
    AboutDialog* info_;
    SettingsDialog* settings_;
    UserEditDialog* userEdit_;
    std::unique_ptr<EscapeKeyFilter> escapeKeyFilter_;
};

} // namespace sentrovel
