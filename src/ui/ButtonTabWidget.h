#pragma once

#include <QTabBar>
#include <QTabWidget>

namespace sentrovel {

// Tabs drawn as flat buttons that light up under the mouse: of the designed size, wider where
// a title needs it.
class ButtonTabWidget : public QTabWidget {
    Q_OBJECT

public:
    ButtonTabWidget(QSize tabSize, QWidget* parent);

private:
    class Bar : public QTabBar {
    public:
        Bar(QSize tabSize, QWidget* parent) : QTabBar(parent), tabSize_(tabSize) {}

    protected:
        QSize tabSizeHint(int index) const override {
            return QTabBar::tabSizeHint(index).expandedTo(tabSize_);
        }
        QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

    private:
        QSize tabSize_;
    };
};

} // namespace sentrovel
