#pragma once

#include <QObject>
#include <QSize>

class QWidget;

namespace sentrovel {

// A window with a fixed border keeps the size it was designed with, or grows as much as
// its texts need in the current language, font and scale: its fixed size is refitted
// whenever a child's size changes (a new text, a language switch, a new font).
class DesignedSize : public QObject {
    Q_OBJECT

public:
    DesignedSize(QWidget& window, QSize designed);

    void fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    QSize designed_;
};

} // namespace sentrovel
