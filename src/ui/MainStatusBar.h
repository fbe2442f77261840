#pragma once

#include "core/MainWindowState.h"

#include <QStatusBar>
#include <array>

class QLabel;

namespace sentrovel {

class LanguageManager;

// The main window's status bar: seven panels of the designed widths, the text panels wider
// where their texts need it (the blank ones give way first), written by the engine
// (IP status, web server, public and local address), never by the window translation.
class MainStatusBar : public QStatusBar {
    Q_OBJECT

public:
    MainStatusBar(const MainWindowState& state, const LanguageManager& languages, QWidget* parent);

    QString panelText(int panel) const;

private:
    void showPanel(int panel, const std::string& text);

    const LanguageManager& languages_;
    std::array<QLabel*, MainWindowState::panelCount> panels_{};
};

} // namespace sentrovel
