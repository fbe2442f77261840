#pragma once

#include <QTabBar>
#include <QTabWidget>

namespace sentrovel {

// Tabs drawn as flat buttons of one fixed size that light up under the mouse.
class ButtonTabWidget : public QTabWidget {
    Q_OBJECT

public:
    ButtonTabWidget(QSize tabSize, QWidget* parent);

private:
    class Bar : public QTabBar {
    public:
        Bar(QSize tabSize, QWidget* parent) : QTabBar(parent), tabSize_(tabSize) {}

    protected:
        QSize tabSizeHint(int) const override { return tabSize_; }
        QSize minimumTabSizeHint(int) const override { return tabSize_; }

    private:
        QSize tabSize_;
    };
};

} // namespace sentrovel
