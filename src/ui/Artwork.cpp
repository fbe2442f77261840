#include "Artwork.h"

#include "WindowsColour.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <array>

namespace sentrovel::Artwork {

QIcon applicationIcon() {
    return QIcon(QStringLiteral(":/icons/sentrovel.svg"));
}

namespace {

// The buttons are drawn in one dark ink with white cut-outs, for a light palette. In a dark one
// the ink turns light and the cut-outs dark, so the pictures stand out from the dark windows.
QIcon lightOnDark(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QIcon(path);
    QByteArray svg = file.readAll();
    svg.replace("#ffffff", "#0b1220").replace("#17223a", "#e2e8f0");
    QSvgRenderer renderer(svg);
    QIcon icon;
    // Enough sizes for every button at single and double density; the icon picks the nearest.
    for (const int size : {16, 24, 32, 36, 40, 48, 64, 72, 96}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

QIcon button(const char* name) {
    const QString path = QStringLiteral(":/toolbar/%1.svg").arg(QLatin1String(name));
    return isDarkPalette() ? lightOnDark(path) : QIcon(path);
}

QIcon ipStatus(int pictureIndex) {
    static constexpr std::array<const char*, 4> pictures{"updated", "error", "exception", "checking"};
    const auto index = static_cast<std::size_t>(pictureIndex) < pictures.size() ? pictureIndex : 3;
    return QIcon(
        QStringLiteral(":/ip-status/%1.svg").arg(QLatin1String(pictures[static_cast<std::size_t>(index)])));
}

QIcon makerLogo() {
    return QIcon(QStringLiteral(":/logo/morvena.svg"));
}

QPixmap pixmap(const QIcon& icon, int size, qreal devicePixelRatio) {
    return icon.pixmap(QSize(size, size), devicePixelRatio);
}

} // namespace sentrovel::Artwork
