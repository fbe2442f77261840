#pragma once

#include <QIcon>
#include <QLabel>
#include <QSize>
#include <QToolButton>

namespace sentrovel {

// A flat button with a picture (and a caption when given), named after its component; at
// least `size`, wider where its caption needs it.
QToolButton* flatButton(QWidget* parent, const char* componentName, const QIcon& icon, QSize size,
                        int pictureSize = 24);

// A label named after its component.
QLabel* namedLabel(QWidget* parent, const char* componentName);

// The widget's own font grown by scale, bold or not; returns the font it set, so that a
// neighbour can be given a variant of it.
QFont setScaledFont(QWidget* widget, qreal scale, bool bold = true);

} // namespace sentrovel
