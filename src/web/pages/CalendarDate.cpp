/*
 * Checks calendar days, turns a wall time into its local date, shifts dates by whole days and
 * writes them as "yyyymmdd".
 */
#include "CalendarDate.h"

#include "base/DateTimeText.h"

#include <chrono>
#include <cstdio>

namespace sentrovel {

// Plain arithmetic: every snapshot name read and every step's target is checked here.
bool CalendarDate::isValid(int year, int month, int day) {
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    // Gregorian rule: 1900 is not a leap year, 2000 is.
    const bool leapYear = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    // For example, 2024-02-29 passes because 28 + 1 = 29, but 2023-02-29 fails.
    return day <= monthDays[month - 1] + (month == 2 && leapYear ? 1 : 0);
}

CalendarDate CalendarDate::of(WallTime time) {
    const std::tm fields = localFields(time);
    // std::tm counts years from 1900 and months from 0.
    return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday};
}

CalendarDate CalendarDate::shiftedBy(int days) const {
    using namespace std::chrono;
    // Day arithmetic carries across months and years: 2024-02-28 shifted by 2 becomes 2024-03-01.
    const sys_days shifted = sys_days{std::chrono::year{year} / std::chrono::month{unsigned(month)} /
                                      std::chrono::day{unsigned(day)}} +
                             std::chrono::days{days};
    const year_month_day date{shifted};
    return {int(date.year()), int(unsigned(date.month())), int(unsigned(date.day()))};
}

std::string CalendarDate::text() const {
    char buffer[32];
    // Zero-padded, so year 2024, month 3, day 5 gives "20240305".
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", year, month, day);
    return buffer;
}

} // namespace sentrovel
