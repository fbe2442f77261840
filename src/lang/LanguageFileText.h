#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sentrovel {

// A language file as lines of Unicode text, untrimmed, numbered from 0.
struct LanguageFileText {
    std::vector<std::u16string> lines;
    int codePage = 0; // the 8-bit code page of the file's language
};

// UTF-16 LE with its byte-order mark, UTF-8 with its byte-order mark, or else
// 8-bit text in the ANSI code page of the language named by the LANGID
// parameter (1252 without one). Lines end at CR LF, LF or CR.
LanguageFileText decodeLanguageFile(const std::vector<std::uint8_t>& bytes);

// Delphi-style trim: characters up to the blank go at both ends.
std::u16string_view trimmed(std::u16string_view text);

// The LANGID among the parameter lines (those before the first line starting with "[").
std::optional<int> languageIdParameter(const std::vector<std::u16string>& lines);

} // namespace sentrovel
