#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace sentrovel {

class EngineForWindows;
class TranslatableTexts;
struct IpStatusView;

// The "IP Status" tab: the status picture, the status word in its colour, the
// times of the last check, update, error and exception, and "Check now".
class IpStatusPage : public QWidget {
    Q_OBJECT

public:
    IpStatusPage(EngineForWindows& application, TranslatableTexts& texts, QWidget* parent);

private:
    void showStatus(const IpStatusView& status);

    EngineForWindows& application_;
    QLabel* picture_;
    QLabel* statusWord_;
    QLabel* lastCheck_;
    QLabel* lastUpdate_;
    QLabel* lastError_;
    QLabel* lastException_;
    QToolButton* checkNow_;
};

} // namespace sentrovel
