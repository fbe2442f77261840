#pragma once

#include <cstdint>
#include <span>

namespace sentrovel {

// The program's constant table DKLANG_CONSTS, generated at build time from
// DefaultConstants.txt in the current stream version.
std::span<const std::uint8_t> builtInConstantsResource();

} // namespace sentrovel
