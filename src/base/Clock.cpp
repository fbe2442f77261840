/*
 * Hands out one process-wide SystemClock, built on first use and then shared.
 */
#include "Clock.h"

namespace sentrovel {

const SystemClock& SystemClock::instance() {
    static const SystemClock clock;
    return clock;
}

} // namespace sentrovel
