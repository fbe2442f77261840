#pragma once

#include "lang/LanguageManager.h"

#include <QString>
#include <string>

namespace sentrovel {

// The engine's 8-bit text (the current language's code page) to and from a widget's text.
inline QString fromEngineText(const LanguageManager& languages, const std::string& text) {
    return QString::fromStdU16String(languages.toUnicode(text));
}

inline std::string toEngineText(const LanguageManager& languages, const QString& text) {
    return languages.toAnsi(text.toStdU16String());
}

} // namespace sentrovel
