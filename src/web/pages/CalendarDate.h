#pragma once

#include "base/Clock.h"

#include <string>

namespace sentrovel {

// A day of the proleptic Gregorian calendar, as snapshot names write it.
struct CalendarDate {
    int year = 1;
    int month = 1;
    int day = 1;

    // Years 1 to 9999, months 1 to 12, and a day that the month has.
    static bool isValid(int year, int month, int day);
    // The local date of a wall time.
    static CalendarDate of(WallTime time);

    CalendarDate shiftedBy(int days) const;
    // "yyyymmdd".
    std::string text() const;

    bool operator==(const CalendarDate&) const = default;
};

} // namespace sentrovel
