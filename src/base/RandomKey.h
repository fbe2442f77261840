#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sentrovel {

inline constexpr std::string_view randomKeyAlphabet =
    "_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// n characters drawn uniformly from the alphabet, from the system's secure random source.
std::string randomKey(std::size_t length);
// n characters drawn uniformly from another alphabet (of at most 256 characters), from the same source.
std::string randomText(std::size_t length, std::string_view alphabet);

} // namespace sentrovel
