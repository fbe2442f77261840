#include "LanguageLocale.h"

#include "CodePage.h"

#include <QLocale>
#include <string_view>
#include <unicode/uloc.h>

namespace sentrovel {

namespace {

struct CodePageOfLanguage {
    std::string_view language; // ISO 639 code as the locale data gives it
    int codePage;
};

// The Windows ANSI code pages of the languages that do not use 1252.
constexpr CodePageOfLanguage codePages[] = {
    {"cs", 1250},
    {"pl", 1250},
    {"hu", 1250},
    {"hr", 1250},
    {"sk", 1250},
    {"sl", 1250},
    {"ro", 1250},
    {"sq", 1250},
    {"ru", 1251},
    {"uk", 1251},
    {"bg", 1251},
    {"be", 1251},
    {"mk", 1251},
    {"kk", 1251},
    {"ky", 1251},
    {"tt", 1251},
    {"mn", 1251},
    {"ba", 1251},
    {"sah", 1251},
    {"tg", 1251},
    {"el", 1253},
    {"tr", 1254},
    {"he", 1255},
    {"ar", 1256},
    {"fa", 1256},
    {"ur", 1256},
    {"et", 1257},
    {"lv", 1257},
    {"lt", 1257},
    {"vi", 1258},
    {"th", 874},
    {"ja", 932},
    {"ko", 949},
    {"hi", CodePage::utf8},
    {"bn", CodePage::utf8},
    {"ta", CodePage::utf8},
    {"te", CodePage::utf8},
    {"mr", CodePage::utf8},
    {"gu", CodePage::utf8},
    {"kn", CodePage::utf8},
    {"ml", CodePage::utf8},
    {"pa", CodePage::utf8},
    {"hy", CodePage::utf8},
    {"ka", CodePage::utf8},
    {"am", CodePage::utf8},
};

std::string localePart(const std::string& locale, int32_t (*part)(const char*, char*, int32_t, UErrorCode*)) {
    char buffer[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    part(locale.c_str(), buffer, sizeof buffer, &status);
    return U_SUCCESS(status) ? std::string(buffer) : std::string();
}

int chineseCodePage(const std::string& locale) {
    const std::string script = localePart(locale, uloc_getScript);
    const std::string country = localePart(locale, uloc_getCountry);
    const bool traditional = script == "Hant" || country == "TW" || country == "HK" || country == "MO";
    return traditional ? 950 : 936;
}

int cyrillicOrLatin(const std::string& locale, int latinCodePage) {
    return localePart(locale, uloc_getScript) == "Cyrl" ? 1251 : latinCodePage;
}

} // namespace

std::string localeForLanguageId(int languageId) {
    if (languageId <= 0 || languageId > 0xFFFF)
        return {};
    char buffer[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getLocaleForLCID(static_cast<uint32_t>(languageId), buffer, sizeof buffer, &status);
    const std::string locale = U_SUCCESS(status) ? buffer : "";
    return locale == "root" ? std::string() : locale;
}

int ansiCodePageForLanguageId(int languageId) {
    const std::string locale = localeForLanguageId(languageId);
    const std::string language = localePart(locale, uloc_getLanguage);
    if (language == "zh")
        return chineseCodePage(locale);
    // Serbian and Bosnian are written in Latin or Cyrillic letters.
    if (language == "sr" || language == "bs")
        return cyrillicOrLatin(locale, 1250);
    if (language == "az" || language == "uz")
        return cyrillicOrLatin(locale, 1254);
    for (const auto& entry : codePages) {
        if (entry.language == language)
            return entry.codePage;
    }
    return CodePage::westernEuropean;
}

QString languageDisplayName(int languageId) {
    const std::string locale = localeForLanguageId(languageId);
    if (locale.empty())
        return QString::number(languageId);
    const QByteArray userLanguage = QLocale::system().name().toLatin1();
    UChar name[256] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayName(locale.c_str(), userLanguage.constData(), name, 256, &status);
    if (U_FAILURE(status) || length <= 0)
        return QString::number(languageId);
    return QString::fromUtf16(name, std::min<int32_t>(length, 255));
}

int systemLanguageId() {
    const QByteArray name = QLocale::system().name().toLatin1();
    // The upper bits of a locale identifier hold the sort order, not the language.
    return static_cast<int>(uloc_getLCID(name.constData()) & 0xFFFF);
}

} // namespace sentrovel
