#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sentrovel {

inline constexpr std::string_view randomKeyAlphabet =
    "_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// n characters drawn uniformly from the alphabet, from the system's secure random source.
std::string RandomKey(std::size_t length);

} // namespace sentrovel
