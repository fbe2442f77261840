#include "RandomKey.h"

#include <stdexcept>
#include <sys/random.h>

namespace sentrovel {

std::string RandomKey(std::size_t length) {
    // Bytes at or above the largest multiple of 63 are dropped so every character is equally likely.
    constexpr unsigned limit = 256 - 256 % randomKeyAlphabet.size();
    std::string key;
    unsigned char pool[64];
    while (key.size() < length) {
        const ssize_t got = ::getrandom(pool, sizeof pool, 0);
        if (got <= 0)
            throw std::runtime_error("The system's random source failed");
        for (ssize_t i = 0; i < got && key.size() < length; ++i) {
            if (pool[i] < limit)
                key += randomKeyAlphabet[pool[i] % randomKeyAlphabet.size()];
        }
    }
    return key;
}

} // namespace sentrovel
