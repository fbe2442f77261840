#include "Artwork.h"

#include <QString>
#include <array>

namespace sentrovel::Artwork {

QIcon applicationIcon() {
    return QIcon(QStringLiteral(":/icons/sentrovel.svg"));
}

QIcon button(const char* name) {
    return QIcon(QStringLiteral(":/toolbar/%1.svg").arg(QLatin1String(name)));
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
