#include "MainStatusBar.h"

#include "EngineText.h"

#include <QLabel>
#include <algorithm>

namespace sentrovel {

namespace {

struct PanelLook {
    int width;    // as designed: a text panel's least width, a blank panel's most
    bool lowered; // the text panels; the others are blank
};

constexpr std::array<PanelLook, MainWindowState::panelCount> panelLooks{
    {{1, false}, {110, false}, {10, false}, {150, true}, {150, true}, {150, true}, {150, true}}};

// A panel of the designed width. A text panel takes what its text needs beyond that and never
// less; a blank panel gives its width up first when the bar is short of room.
class StatusPanel : public QLabel {
public:
    StatusPanel(const PanelLook& look, QWidget* parent) : QLabel(parent), designedWidth_(look.width) {
        setFrameStyle(look.lowered ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
        setContentsMargins(3, 0, 3, 0);
        setSizePolicy(look.lowered ? QSizePolicy::Minimum : QSizePolicy::Maximum, QSizePolicy::Preferred);
        if (!look.lowered)
            setMinimumWidth(0);
    }

    QSize sizeHint() const override {
        QSize hint = QLabel::sizeHint();
        hint.setWidth(std::max(hint.width(), designedWidth_));
        return hint;
    }
    QSize minimumSizeHint() const override {
        if (frameShape() == QFrame::NoFrame)
            return {0, QLabel::minimumSizeHint().height()};
        return sizeHint();
    }

private:
    int designedWidth_;
};

} // namespace

MainStatusBar::MainStatusBar(const MainWindowState& state, const LanguageManager& languages, QWidget* parent)
    : QStatusBar(parent), languages_(languages) {
    setObjectName(QStringLiteral("StatusBarMain"));
    setSizeGripEnabled(false);
    // The panels draw their own bevels.
    setStyleSheet(QStringLiteral("QStatusBar::item { border: none; }"));
    for (int panel = 0; panel < MainWindowState::panelCount; ++panel) {
        auto* label = new StatusPanel(panelLooks[static_cast<std::size_t>(panel)], this);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(panel));
        // The last panel takes what is left of the window's width.
        const bool last = panel == MainWindowState::panelCount - 1;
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
