#pragma once

#include "LanguageConstants.h"

#include <cstdint>
#include <span>
#include <vector>

namespace sentrovel {

// The binary constant table DKLANG_CONSTS, little-endian:
//   version 2: version byte, flag byte, int32 count, entries of
//              (uint16 n, n name bytes, uint16 m, m UTF-16 code units);
//   version 0 and 1: no flag byte, and each value is uint16 length + 8-bit
//              characters in code page 1252.
inline constexpr std::uint8_t currentConstantsStreamVersion = 2;

// Throws TranslationError for a newer version, a cut stream, a negative count,
// an invalid or a repeated name.
LanguageConstants readConstantsStream(std::span<const std::uint8_t> bytes);

// Writes the current version with the flag byte 1, entries in table order.
std::vector<std::uint8_t> writeConstantsStream(const LanguageConstants& constants);

} // namespace sentrovel
