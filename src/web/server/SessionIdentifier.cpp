/*
 * Makes a random session identifier of sessionIdLength characters from sessionIdAlphabet.
 */
#include "SessionIdentifier.h"

#include "core/RandomKey.h"

namespace sentrovel {

std::string newSessionId() {
    return randomText(sessionIdLength, sessionIdAlphabet);
}

} // namespace sentrovel
