#include "FlatButton.h"

namespace sentrovel {

QToolButton* flatButton(QWidget* parent, const char* componentName, const QIcon& icon, QSize size,
                        int pictureSize) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(componentName));
    button->setAutoRaise(true);
    button->setIcon(icon);
    button->setIconSize(QSize(pictureSize, pictureSize));
    // The designed size is the least it takes; a caption in a longer language widens it.
    button->setMinimumSize(size);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A picture alone sits in the middle, so the hover frame is centred on it; a caption set
    // later (by the window's texts) shows beside it.
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return button;
}

QLabel* namedLabel(QWidget* parent, const char* componentName) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(componentName));
    return label;
}

QFont setScaledFont(QWidget* widget, qreal scale, bool bold) {
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    widget->setFont(font);
    return font;
}

} // namespace sentrovel
