#include "FlatButton.h"

namespace sentrovel {

QToolButton* flatButton(QWidget* parent, const char* componentName, const QIcon& icon, QSize size,
                        int pictureSize) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(componentName));
    button->setAutoRaise(true);
    button->setIcon(icon);
    button->setIconSize(QSize(pictureSize, pictureSize));
    button->setFixedSize(size);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

} // namespace sentrovel
