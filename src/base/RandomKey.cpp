#include "RandomKey.h"

#include <stdexcept>
#include <sys/random.h>

namespace sentrovel {

std::string randomKey(std::size_t length) {
    return randomText(length, randomKeyAlphabet);
}

std::string randomText(std::size_t length, std::string_view alphabet) {
    // Bytes at or above the largest multiple of the alphabet size are dropped: every character is equally
    // likely.
    const unsigned limit = 256 - 256 % static_cast<unsigned>(alphabet.size());
    std::string key;
    unsigned char pool[64];
    while (key.size() < length) {
        const ssize_t got = ::getrandom(pool, sizeof pool, 0);
        if (got <= 0)
            throw std::runtime_error("The system's random source failed");
        for (ssize_t i = 0; i < got && key.size() < length; ++i) {
            if (pool[i] < limit)
                key += alphabet[pool[i] % alphabet.size()];
        }
    }
    return key;
}

} // namespace sentrovel
