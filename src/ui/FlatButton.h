#pragma once

#include <QIcon>
#include <QSize>
#include <QToolButton>

namespace sentrovel {

// A flat button with a picture (and a caption when given), named after its component.
QToolButton* flatButton(QWidget* parent, const char* componentName, const QIcon& icon, QSize size,
                        int pictureSize = 24);

} // namespace sentrovel
