#include "ButtonTabWidget.h"

namespace sentrovel {

ButtonTabWidget::ButtonTabWidget(QSize tabSize, QWidget* parent) : QTabWidget(parent) {
    auto* bar = new Bar(tabSize, this);
    bar->setDrawBase(false);
    bar->setExpanding(false);
    bar->setMouseTracking(true); // hot-tracking
    bar->setElideMode(Qt::ElideNone);
    setTabBar(bar);
    setDocumentMode(true);
    // Flat: no tab outline; the tab under the mouse lights up, the shown one is underlined. The
    // palette's roles keep it right in a light or a dark desktop palette.
    bar->setStyleSheet(QStringLiteral(
        "QTabBar::tab { border: none; border-bottom: 2px solid transparent; padding: 0 12px; margin-right: "
        "2px; }"
        "QTabBar::tab:hover { background: palette(midlight); }"
        "QTabBar::tab:selected { border-bottom-color: palette(highlight); }"));
}

} // namespace sentrovel
