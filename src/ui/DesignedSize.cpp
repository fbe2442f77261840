#include "DesignedSize.h"

#include <QEvent>
#include <QWidget>

namespace sentrovel {

DesignedSize::DesignedSize(QWidget& window, QSize designed)
    : QObject(&window), window_(window), designed_(designed) {
    window_.setFixedSize(designed_);
    window_.installEventFilter(this);
}

void DesignedSize::fit() {
    const QSize wanted = designed_.expandedTo(window_.minimumSizeHint());
    if (wanted != window_.size() || wanted != window_.minimumSize() || wanted != window_.maximumSize())
        window_.setFixedSize(wanted);
}

bool DesignedSize::eventFilter(QObject* watched, QEvent* event) {
    // A child's size hint changed: the layout asks to be redone, and the window may have to grow for it.
    if (watched == &window_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show))
        fit();
    return QObject::eventFilter(watched, event);
}

} // namespace sentrovel
