#pragma once

#include "TextCase.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sentrovel {

// One window's translated properties: translation ID -> text.
using WindowTexts = std::map<int, std::u16string>;

// What a language file holds: its LANGID, its constants section and one
// section per window (section names without regard to case).
struct LanguageTranslations {
    std::optional<int> languageId;
    std::map<std::string, std::u16string, CaseInsensitiveLess> constants;
    std::map<std::string, WindowTexts, CaseInsensitiveLess> windows;
};

inline constexpr const char* constantsSectionName = "$CONSTANTS";

// Reads a whole language file; throws TranslationError with "Loading
// translations failed." CR LF "Line " n ": " and the reason (n counted from 0),
// or std::runtime_error when the file cannot be read.
LanguageTranslations parseLanguageFile(const std::vector<std::uint8_t>& bytes);
LanguageTranslations readLanguageFile(const std::filesystem::path& file);

// Only the parameters before the first section: the file's LANGID, none when
// it has no usable one (missing, not a number, 0, above 65535).
std::optional<int> readLanguageFileId(const std::filesystem::path& file);

} // namespace sentrovel
