#include "MakerWebsite.h"

#include <QString>

namespace sentrovel {

QUrl makerWebsiteLink(std::string_view licenseQuery) {
    QUrl link(QStringLiteral("http://") + QString::fromLatin1(makerWebAddress));
    // Set as the query, not appended to the text: no character of it can reach the host or the path.
    link.setQuery(QString::fromUtf8(licenseQuery.data(), static_cast<qsizetype>(licenseQuery.size())),
                  QUrl::TolerantMode);
    return link;
}

} // namespace sentrovel
