#pragma once

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace sentrovel {

class EngineForWindows;

// The "Log" tab: the memo of the displayed log lines (a double-click empties it,
// never the log file), the hidden field that reveals the administrator panel when
// the access code is typed, and that panel's three check boxes.
class LogPage : public QWidget {
    Q_OBJECT

public:
    LogPage(EngineForWindows& application, QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildAdminPanel();
    void appendLine(const std::string& line);
    void trimLines(int count);
    void showAdminPanel(bool shown);

    EngineForWindows& application_;
    QPlainTextEdit* memo_;
    QLineEdit* accessCode_;
    QWidget* adminPanel_;
    QCheckBox* adminView_;
    QCheckBox* showConnections_;
    QCheckBox* showGetHeaders_;
};

} // namespace sentrovel
