/*
 * Maps Windows language IDs to ICU locale names, ANSI code pages and display names.
 * localeForLanguageId resolves an ID through ICU. ansiCodePageForLanguageId takes that locale's
 * language code and settles Chinese by script or country, and Serbian, Bosnian, Azerbaijani and
 * Uzbek by script. It then searches the table and falls back to 1252. An ID that ICU cannot
 * resolve gives an empty locale, and so 1252.
 */
#include "LanguageLocale.h"

#include "CodePage.h"

#include <QLocale>
#include <string_view>
#include <unicode/uloc.h>

namespace sentrovel {

namespace {

struct CodePageOfLanguages {
    int codePage;
    std::string_view languages; // ISO 639 codes as the locale data gives them, each between blanks
};

// The Windows ANSI code pages of the languages that do not use 1252; the last
// row: languages without an 8-bit code page.
constexpr CodePageOfLanguages codePages[] = {
    {1250, " cs pl hu hr sk sl ro sq "},
    {1251, " ru uk bg be mk kk ky tt mn ba sah tg "},
    {1253, " el "},
    {1254, " tr "},
    {1255, " he "},
    {1256, " ar fa ur "},
    {1257, " et lv lt "},
    {1258, " vi "},
    {874, " th "},
    {932, " ja "},
    {949, " ko "},
    {CodePage::utf8, " hi bn ta te mr gu kn ml pa hy ka am "},
};

// part is one of ICU's uloc_get* extractors. Any failure yields an empty string, which no
// comparison below matches.
std::string localePart(const std::string& locale, int32_t (*part)(const char*, char*, int32_t, UErrorCode*)) {
    char buffer[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    part(locale.c_str(), buffer, sizeof buffer, &status);
    return U_SUCCESS(status) ? std::string(buffer) : std::string();
}

int chineseCodePage(const std::string& locale) {
    const std::string script = localePart(locale, uloc_getScript);
    const std::string country = localePart(locale, uloc_getCountry);
    // A traditional script, or a Taiwan, Hong Kong or Macau country, gives 950. Every other
    // Chinese locale, including one with neither script nor country, gives 936.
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
    // ICU's root locale stands for no language, so it is treated as none.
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
    // The blanks around the code make only whole codes match, so "a" cannot match inside " ba ".
    // An empty language skips the table entirely.
    const std::string word = " " + language + " ";
    for (const auto& row : codePages) {
        if (!language.empty() && row.languages.find(word) != std::string_view::npos)
            return row.codePage;
    }
    return CodePage::westernEuropean;
}

QString languageDisplayName(int languageId) {
    const std::string locale = localeForLanguageId(languageId);
    if (locale.empty())
        return QString::number(languageId);
    // The display name is produced in the system locale's language.
    const QByteArray userLanguage = QLocale::system().name().toLatin1();
    UChar name[256] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayName(locale.c_str(), userLanguage.constData(), name, 256, &status);
    if (U_FAILURE(status) || length <= 0)
        return QString::number(languageId);
    // The length is capped at 255 units of the 256-unit buffer.
    return QString::fromUtf16(name, std::min<int32_t>(length, 255));
}

int systemLanguageId() {
    const QByteArray name = QLocale::system().name().toLatin1();
    // The upper bits of a locale identifier hold the sort order, not the language.
    return static_cast<int>(uloc_getLCID(name.constData()) & 0xFFFF);
}

} // namespace sentrovel
