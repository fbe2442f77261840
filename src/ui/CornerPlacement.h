#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

class QWidget;

namespace sentrovel {

// Where the main window goes: a kept position, or by default the bottom right corner of the
// screen, 10 pixels from its right edge and 45 from its bottom (clear of a panel there). The
// corner needs the size of the window's frame, which exists only once the window system has
// framed the shown window; so a window placed by the corner is placed again whenever its frame's
// size changes (framed, or grown for a longer text), until the operator moves it.
class CornerPlacement : public QObject {
    Q_OBJECT

public:
    explicit CornerPlacement(QWidget& window);

    // The frame's top left corner for a frame of this size.
    static QPoint corner(const QRect& screen, QSize frame);
    // Each coordinate kept, or the corner's; a place on no screen is the corner.
    void place(std::optional<long> left, std::optional<long> top);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeAtCorner();

    QWidget& window_;
    bool followLeft_ = false;
    bool followTop_ = false;
    QSize placedFor_; // the frame size of the last place
    QPoint placedAt_;
};

} // namespace sentrovel
