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
}

} // namespace sentrovel
