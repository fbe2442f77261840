#include "MainStatusBar.h"

#include "EngineText.h"

#include <QLabel>

namespace sentrovel {

namespace {

struct PanelLook {
    int width;
    bool lowered;
};

constexpr std::array<PanelLook, MainWindowState::panelCount> panelLooks{
    {{1, false}, {110, false}, {10, false}, {150, true}, {150, true}, {150, true}, {150, true}}};

} // namespace

MainStatusBar::MainStatusBar(MainWindowState& state, const LanguageManager& languages, QWidget* parent)
    : QStatusBar(parent), languages_(languages) {
    setObjectName(QStringLiteral("StatusBarMain"));
    setSizeGripEnabled(false);
    // The panels draw their own bevels.
    setStyleSheet(QStringLiteral("QStatusBar::item { border: none; }"));
    for (int panel = 0; panel < MainWindowState::panelCount; ++panel) {
        const PanelLook& look = panelLooks[static_cast<std::size_t>(panel)];
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(panel));
        const bool last = panel == MainWindowState::panelCount - 1;
        // The last panel takes what is left of the window's width.
        if (!last)
            label->setFixedWidth(look.width);
        label->setFrameStyle(look.lowered ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
        label->setContentsMargins(3, 0, 3, 0);
        addWidget(label, last ? 1 : 0);
        panels_[static_cast<std::size_t>(panel)] = label;
        showPanel(panel, state.panel(panel));
    }
    connect(&state, &MainWindowState::statusPanelChanged, this, &MainStatusBar::showPanel);
}

QString MainStatusBar::panelText(int panel) const {
    return panels_.at(static_cast<std::size_t>(panel))->text();
}

void MainStatusBar::showPanel(int panel, const std::string& text) {
    // Panel 1 is drawn by its owner, which draws nothing: it stays blank.
    if (panel >= 0 && panel < MainWindowState::panelCount && panel != 1)
        panels_[static_cast<std::size_t>(panel)]->setText(fromEngineText(languages_, text));
}

} // namespace sentrovel
