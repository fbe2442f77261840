/*
 * Raced time is the start plus the real steady-clock time since construction times the rate, an
 * hour less during each odd swing.
 */
#include "RacingClock.h"

#include <algorithm>

namespace sentrovel {

namespace {

long atLeastOne(long rate) {
    return std::max(1L, rate);
}

} // namespace

RacingClock::RacingClock(WallTime start, Pace pace, Ticks ticks)
    : start_(start), pace_{atLeastOne(pace.rate), pace.swing}, ticks_(std::move(ticks)), started_(ticks_()),
      longestRun_(std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::years(100)) /
                  atLeastOne(pace.rate)) {}

WallTime RacingClock::now() const {
    const auto elapsed =
        std::clamp(ticks_() - started_, std::chrono::steady_clock::duration::zero(), longestRun_);
    WallTime time = start_ + std::chrono::duration_cast<WallTime::duration>(elapsed) * pace_.rate;
    // With a 10 s swing, real seconds 10 to 19, 30 to 39 and so on read an hour behind.
    if (pace_.swing.count() > 0 && (elapsed / pace_.swing) % 2 == 1)
        time -= step;
    return time;
}

} // namespace sentrovel
