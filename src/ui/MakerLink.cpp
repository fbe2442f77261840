/*
 * Turns a QLabel into a link to the maker's web site. Entering and leaving recolour it through
 * setHovered. A left-button release inside the label opens the address that makerWebsiteLink
 * builds from the engine's svb_LicenseURL text.
 */
#include "MakerLink.h"

#include "WindowsColour.h"
#include "application/EngineForWindows.h"
#include "core/MakerWebsite.h"

#include <QDesktopServices>
#include <QMouseEvent>

namespace sentrovel {

MakerLink::MakerLink(const char* componentName, const EngineForWindows& engine, QWidget* parent)
    : QLabel(parent), engine_(engine) {
    setObjectName(QString::fromLatin1(componentName));
    setCursor(Qt::PointingHandCursor);
}

void MakerLink::setHovered(bool hovered) {
    // When not hovered, it goes back to the default palette's text colour, not to whatever colour
    // it had before.
    setTextColour(this,
                  hovered ? textColour(designColour::makerBlue) : QPalette().color(QPalette::WindowText));
}

void MakerLink::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QLabel::enterEvent(event);
}

void MakerLink::leaveEvent(QEvent* event) {
    setHovered(false);
    QLabel::leaveEvent(event);
}

void MakerLink::mouseReleaseEvent(QMouseEvent* event) {
    // The release must land inside the label, so pressing and dragging off it opens nothing. The
    // base handler runs in both cases.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        QDesktopServices::openUrl(makerWebsiteLink(engine_.text("svb_LicenseURL")));
    QLabel::mouseReleaseEvent(event);
}

} // namespace sentrovel
