/*
 * Draws sessionIdLength characters from sessionIdAlphabet through randomText.
 */
#include "SessionIdentifier.h"

#include "base/RandomKey.h"

namespace sentrovel {

std::string newSessionId() {
    return randomText(sessionIdLength, sessionIdAlphabet);
}

} // namespace sentrovel
