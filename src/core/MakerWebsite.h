#pragma once

#include <QUrl>
#include <string_view>

namespace sentrovel {

// The maker's web address, as the windows' web address labels show it.
inline constexpr const char* makerWebAddress = "www.morvena.com";

// The address the web address labels and the logo open: the site followed by "?" and the
// text of svb_LicenseURL ("lang=en"), so the site opens in the interface language. Whatever
// a language file puts in that text stays in the query: the link never leaves the maker's site.
QUrl makerWebsiteLink(std::string_view licenseQuery);

} // namespace sentrovel
