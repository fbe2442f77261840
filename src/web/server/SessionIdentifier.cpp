#include "SessionIdentifier.h"

#include <stdexcept>
#include <sys/random.h>

namespace sentrovel {

std::string newSessionId() {
    // Bytes at or above the largest multiple of 62 are dropped so every character is equally likely.
    constexpr unsigned limit = 256 - 256 % sessionIdAlphabet.size();
    std::string id;
    unsigned char pool[32];
    while (id.size() < sessionIdLength) {
        const ssize_t got = ::getrandom(pool, sizeof pool, 0);
        if (got <= 0)
            throw std::runtime_error("The system's random source failed");
        for (ssize_t i = 0; i < got && id.size() < sessionIdLength; ++i) {
            if (pool[i] < limit)
                id += sessionIdAlphabet[pool[i] % sessionIdAlphabet.size()];
        }
    }
    return id;
}

} // namespace sentrovel
