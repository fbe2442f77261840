#pragma once

namespace sentrovel {

// What a site request does to the position; the values are those the engine has always used.
enum class SnapshotStep {
    StepNext = 0,
    StepPrevious = 1,
    StepLastTaken = 2,
    StepSearch = 3,
    StepKeep = 4,
    StepNextDay = 5,
    StepPreviousDay = 6,
};

} // namespace sentrovel
