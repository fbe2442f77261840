#pragma once

#include <QLabel>

namespace sentrovel {

class EngineForWindows;

// The maker's web address or logo: a hand cursor, the maker's blue under the mouse
// (for a text), and a click opens the maker's web site in the default browser.
class MakerLink : public QLabel {
    Q_OBJECT

public:
    MakerLink(const char* componentName, const EngineForWindows& engine, QWidget* parent);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovered(bool hovered);

    const EngineForWindows& engine_;
};

} // namespace sentrovel
