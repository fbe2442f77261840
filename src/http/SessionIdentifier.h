#pragma once

#include <string>
#include <string_view>

namespace sentrovel {

inline constexpr std::string_view sessionIdAlphabet =
    "qwertzuiopasdfghjklyxcvbnmQWERTZUIOPASDFGHJKLYXCVBNM1234567890";
inline constexpr std::size_t sessionIdLength = 15;

// A fresh identifier from the system's secure random source: a guessable one would be a stolen session.
std::string newSessionId();

} // namespace sentrovel
