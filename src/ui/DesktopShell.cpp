/*
 * Carries out the engine's shell requests on the attached main window and tray. Until attach()
 * gets real pointers, and after it is given nulls, the window requests do nothing and the position
 * reads as (0, 0).
 */
#include "DesktopShell.h"

#include "CornerPlacement.h"
#include "LanguageMessageBox.h"
#include "MainWindow.h"
#include "SystemTray.h"

#include <iostream>

namespace sentrovel {

// Passing nulls detaches; warn() then still prints and shows a box with no parent.
void DesktopShell::attach(MainWindow* mainWindow, SystemTray* tray, const LanguageManager* languages) {
    mainWindow_ = mainWindow;
    tray_ = tray;
    languages_ = languages;
}

bool DesktopShell::trayAvailable() const {
    return tray_ != nullptr && tray_->available();
}

void DesktopShell::enableTray() {
    if (tray_)
        tray_->enable();
}

void DesktopShell::showMainWindow() {
    if (mainWindow_)
        mainWindow_->showInFront();
}

void DesktopShell::hideToTray() {
    if (!mainWindow_)
        return;
    if (trayAvailable())
        mainWindow_->hide();
    else
        mainWindow_->showMinimized();
}

void DesktopShell::placeMainWindow(std::optional<long> left, std::optional<long> top) {
    if (!mainWindow_)
        return;
    // The window is moved before it is shown, so it first appears at its place.
    mainWindow_->placement().place(left, top);
    // Without a notification area there is no icon to open the window from.
    if (!trayAvailable())
        mainWindow_->showInFront();
}

std::pair<long, long> DesktopShell::mainWindowPosition() const {
    if (!mainWindow_)
        return {0, 0};
    // This is the window's frame position, in the same terms that place() moves it by.
    const QPoint place = mainWindow_->pos();
    return {place.x(), place.y()};
}

void DesktopShell::warn(const std::string& text) {
    std::cerr << "Sentrovel: " << text << std::endl;
    // The box gets the window as parent only while the window is shown, so a window hidden in the
    // tray does not own it. Without languages the box keeps the toolkit's OK.
    showMessageBox(mainWindow_ && mainWindow_->isVisible() ? mainWindow_ : nullptr, languages_,
                   QMessageBox::Warning, QString::fromStdString(text));
}

} // namespace sentrovel
