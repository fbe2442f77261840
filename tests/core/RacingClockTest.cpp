#include "base/RacingClock.h"

#include <gtest/gtest.h>

namespace sentrovel {
namespace {

using namespace std::chrono_literals;
using Ticks = std::chrono::steady_clock::time_point;

const WallTime start = std::chrono::sys_days(std::chrono::year(2026) / 12 / 13) + 16h;

// Real time that moves only when the test says.
struct StoppedTime {
    Ticks now = Ticks(1000h);
    RacingClock::Ticks ticks() {
        return [this] { return now; };
    }
};

TEST(RacingClock, RunsAtItsRateAndSpendsEveryOtherSwingAnHourBehind) {
    struct Case {
        long rate;
        std::chrono::milliseconds swing;
        std::chrono::steady_clock::duration realElapsed;
        std::chrono::milliseconds shown; // from the start
    };
    for (const Case& c : {
             Case{720, 0ms, 0s, 0s},
             Case{720, 0ms, 1s, 720s},
             Case{720, 0ms, 250ms, 180s},
             Case{720, 0ms, 26h, 26h * 720},      // no swing: it never steps
             Case{720, 10s, 9999ms, 7199280ms},   // the last moment before the first step
             Case{720, 10s, 10s, 7200s - 1h},     // stepped back an hour
             Case{720, 10s, 19s, 19s * 720 - 1h}, // and stays behind for a swing
             Case{720, 10s, 20s, 20s * 720},      // then forward again
             Case{720, 10s, 35s, 35s * 720 - 1h},
             Case{1, 0ms, 90s, 90s}, // a rate of one is real time
             Case{0, 0ms, 90s, 90s}, // a rate below one is taken as one
             Case{-5, 0ms, 90s, 90s},
         }) {
        StoppedTime real;
        const RacingClock clock(start, {c.rate, c.swing}, real.ticks());
        real.now += c.realElapsed;
        EXPECT_EQ(clock.now(), start + c.shown) << "rate " << c.rate << ", swing " << c.swing.count()
                                                << " ms, after " << c.realElapsed.count() << " ticks";
    }
}

TEST(RacingClock, StaysWithinTheCenturyItCanCountHoweverLongItRuns) {
    StoppedTime real;
    const RacingClock clock(start, {1000000, 0ms}, real.ticks());
    real.now += std::chrono::years(50);
    const WallTime shown = clock.now();
    EXPECT_GT(shown, start + std::chrono::years(99));
    EXPECT_LE(shown, start + std::chrono::years(100));
}

TEST(RacingClock, FollowsTheRealSteadyClockByDefault) {
    const RacingClock clock(start, {3600, 0ms});
    const WallTime first = clock.now();
    WallTime later = first;
    for (int tries = 0; later == first && tries < 1000000; ++tries)
        later = clock.now();
    EXPECT_GT(later, first);
    EXPECT_GE(first, start);
}

} // namespace
} // namespace sentrovel
