#pragma once

#include <string_view>

namespace sentrovel {

// Compares secrets (access keys, passwords) in time that depends only on their
// lengths, so reply times do not reveal a secret character by character.
inline bool constantTimeEquals(std::string_view given, std::string_view secret) {
    if (given.size() != secret.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
    return difference == 0;
}

} // namespace sentrovel
