#pragma once

#include <QString>
#include <string>

namespace sentrovel {

inline constexpr int defaultLanguageId = 1033; // United States English, the built-in texts

// Windows language identifiers (LANGID) seen through the platform's locale data.

// "de_DE" for 1031; empty when the identifier names no known language.
std::string localeForLanguageId(int languageId);

// The language's Windows ANSI code page (1252 for 1033 and every unknown
// identifier); 65001 (UTF-8) for the languages that have no 8-bit code page.
int ansiCodePageForLanguageId(int languageId);

// The language's name in the user's interface language, or the decimal
// identifier when the platform has no name for it.
QString languageDisplayName(int languageId);

// The user's default language; 0 when it maps to no identifier.
int systemLanguageId();

} // namespace sentrovel
