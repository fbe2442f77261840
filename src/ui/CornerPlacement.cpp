/*
 * Puts a window at kept coordinates or at the screen corner worked out from its frame size, and
 * keeps it there through an event filter on that window. place() decides for each coordinate
 * whether it follows the corner, and records the frame size and point it used. The filter compares
 * later sizes and positions with that record: a new frame size places the window again, and a move
 * at the same size ends the following.
 */
#include "CornerPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace sentrovel {

namespace {

QRect screenArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, a 1920 by 1080 area at the origin is assumed.
    return screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
}

} // namespace

CornerPlacement::CornerPlacement(QWidget& window) : QObject(&window), window_(window) {
    window_.installEventFilter(this);
}

QPoint CornerPlacement::corner(const QRect& screen, QSize frame) {
    // For a 1920x1080 screen and a 400x300 frame: (1920 − 400 − 10, 1080 − 300 − 45) = (1510,
    // 735).
    return {screen.width() - frame.width() - 10, screen.height() - frame.height() - 45};
}

void CornerPlacement::place(std::optional<long> left, std::optional<long> top) {
    const QSize frame = window_.frameGeometry().size();
    const QPoint byCorner = corner(screenArea(), frame);
    // Each coordinate falls back on its own: a kept left with no top gives the kept x and the
    // corner's y, and then only the top follows.
    QPoint place(left ? static_cast<int>(*left) : byCorner.x(), top ? static_cast<int>(*top) : byCorner.y());
    followLeft_ = !left;
    followTop_ = !top;
    // A position kept from a screen that is gone would leave the window out of reach.
    if (!QGuiApplication::screenAt(place + QPoint(frame.width() / 2, 10))) {
        // The screen test uses a point 10 pixels below the middle of the frame's top edge; if no
        // screen has it, both coordinates go to the corner.
        place = byCorner;
        followLeft_ = followTop_ = true;
    }
    // The filter reads these two records to tell a new frame from a move by the operator.
    placedFor_ = frame;
    placedAt_ = place;
    window_.move(place);
}

void CornerPlacement::placeAtCorner() {
    const QSize frame = window_.frameGeometry().size();
    const QPoint byCorner = corner(screenArea(), frame);
    placedFor_ = frame;
    // A coordinate that no longer follows keeps the window's current value.
    placedAt_ = QPoint(followLeft_ ? byCorner.x() : window_.x(), followTop_ ? byCorner.y() : window_.y());
    window_.move(placedAt_);
}

bool CornerPlacement::eventFilter(QObject* watched, QEvent* event) {
    const bool following = followLeft_ || followTop_;
    // Once neither coordinate follows, the filter only passes events on.
    if (watched != &window_ || !following)
        return QObject::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type == QEvent::Move && window_.isVisible() && window_.pos() != placedAt_ &&
        window_.frameGeometry().size() == placedFor_) {
        // Moved without a new frame: the operator's choice, which the corner no longer overrides.
        followLeft_ = followTop_ = false;
    } else if ((type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) &&
               window_.frameGeometry().size() != placedFor_) {
        // Here the frame size has changed since the last placing, so the corner is worked out
        // again.
        placeAtCorner();
    }
    // The event always goes on to the window; the filter only watches.
    return QObject::eventFilter(watched, event);
}

} // namespace sentrovel
