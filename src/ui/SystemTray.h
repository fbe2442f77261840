#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

class QAction;

namespace sentrovel {

class EngineForWindows;
class TranslatableTexts;

// The icon in the desktop's notification area: the application's icon and hint, a
// click shows the main window, its menu's "Close" ends the program. It is there from
// creation and ignores the mouse until start-up enables it.
class SystemTray : public QObject {
    Q_OBJECT

public:
    // The notification area holds at most this many characters of a hint.
    static constexpr int maxHintLength = 127;

    SystemTray(EngineForWindows& application, TranslatableTexts& mainWindowTexts,
               std::function<bool()> available = &QSystemTrayIcon::isSystemTrayAvailable);

    void enable();
    // Whether the desktop has a notification area to go back to.
    bool available() const { return available_(); }
    QSystemTrayIcon& icon() { return icon_; }
    QAction& closeAction() { return *close_; }

Q_SIGNALS:
    void showMainWindowRequested();

private:
    void activated(QSystemTrayIcon::ActivationReason reason);

    EngineForWindows& application_;
    std::function<bool()> available_;
    std::unique_ptr<QMenu> menu_; // outlives the icon that shows it
    QAction* close_;
    QSystemTrayIcon icon_;
};

} // namespace sentrovel
