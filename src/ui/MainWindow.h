#pragma once

#include <QMainWindow>

class QToolButton;

namespace sentrovel {

class CornerPlacement;
class EngineForWindows;
class MainStatusBar;
class TranslatableTexts;

// The main window: the top bar (web server, users, settings, about, back to the
// tray, the maker's name, address and logo), the "IP Status", "Sessions" and "Log"
// tabs and the status bar. A view of the engine: it shows the engine's state and
// calls its commands. Asked to close, it lets the engine decide: the tray, or a real close.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize clientArea{711, 334};

    explicit MainWindow(EngineForWindows& application);

    // Shows the window as it was, in front: from the tray, or at start.
    void showInFront();
    CornerPlacement& placement() { return *placement_; }

Q_SIGNALS:
    void usersRequested();
    void settingsRequested();
    void aboutRequested();
    // Minimised by the window manager or the taskbar (the window has no minimise box).
    void minimized();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildTopBar(TranslatableTexts& texts);
    QWidget* buildTabs(TranslatableTexts& texts);
    void showWebServerState(bool running, const std::string& hint);

    EngineForWindows& application_;
    QToolButton* webServerButton_ = nullptr;
    CornerPlacement* placement_;
};

} // namespace sentrovel
