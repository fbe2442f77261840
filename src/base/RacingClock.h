#pragma once

#include "Clock.h"

#include <chrono>
#include <functional>

namespace sentrovel {

// A wall clock for long runs compressed into short ones, never the installed engine's: from the
// moment it is made it runs `rate` times as fast as real time and, given a swing, spends every
// other swing (of real time) an hour behind, as a clock set back and then forward again would.
// Only what reads the wall clock races (session expiry, log stamps and rotation names, login
// throttle windows, picture ages); timers and connection time-outs keep real time. Safe to read
// from any thread.
class RacingClock final : public Clock {
public:
    using Ticks = std::function<std::chrono::steady_clock::time_point()>;
    struct Pace {
        long rate = 1;                      // at least 1
        std::chrono::milliseconds swing{0}; // none: the clock never steps
    };
    static constexpr auto step = std::chrono::hours(1);

    RacingClock(WallTime start, Pace pace, Ticks ticks = std::chrono::steady_clock::now);
    WallTime now() const override;

private:
    const WallTime start_;
    const Pace pace_;
    const Ticks ticks_;
    const std::chrono::steady_clock::time_point started_;
    // Past this much real time the raced time would no longer fit the clock's count: it stays there.
    const std::chrono::steady_clock::duration longestRun_;
};

} // namespace sentrovel
