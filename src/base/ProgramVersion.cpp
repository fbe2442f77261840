/*
 * Takes the version from build-defined macros; the central server's form pads minor and patch, so
 * 1, 0 and 43 give 1.00.043.
 */
#include "ProgramVersion.h"

#include <cstdio>

namespace sentrovel {

const char* const programVersion = SENTROVEL_VERSION;

std::string centralServerVersionText() {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%02d.%03d", SENTROVEL_VERSION_MAJOR, SENTROVEL_VERSION_MINOR,
                  SENTROVEL_VERSION_PATCH);
    return text;
}

} // namespace sentrovel
