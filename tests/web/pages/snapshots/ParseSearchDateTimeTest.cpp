/*
 * Checks parseSearchDateTime against a table of typed searches. Each row gives a position, the
 * text a user typed and the stamp expected back, or the literal "error", and one parameterized
 * test runs every row against a clock fixed on 4 July 2026. A bare time falls on the position's
 * date. It falls on the clock's date when the position is a live marker, "now" or "thu", or does
 * not start with eight digits.
 */
#include "web/pages/ParseSearchDateTime.h"

#include "SnapshotFixture.h"

#include <gtest/gtest.h>

namespace sentrovel {
namespace {

// One table row: why names the case in test listings and failure messages, and expected is either
// a yyyyMMdd_hhmmss stamp or "error".
struct SearchCase {
    const char* why;
    const char* position;
    const char* text;
    const char* expected;
};

// "Today" is 4 July 2026 throughout.
const SearchCase searchCases[] = {
    {"time on the position's date", "20260315_120000", "11:00", "20260315_110000"},
    {"time on today's date from the live picture", "now", "11:00", "20260704_110000"},
    {"thumbs live marker too", "thu", "9:5", "20260704_090500"},
    {"blanks and control characters around are dropped", "20260315_120000", " \t11:00\r\n",
     "20260315_110000"},
    {"time and date", "20260315_120000", "11:00 5/6/2027", "20270605_110000"},
    {"a leap day", "now", "23:59 29/2/2024", "20240229_235900"},
    {"no leap day in 2025", "now", "23:59 29/2/2025", "error"},
    {"31 April", "now", "11:00 31/4/2026", "error"},
    {"hour out of range", "20260315_120000", "25:00", "error"},
    {"minute out of range", "20260315_120000", "12:60", "error"},
    {"empty text", "now", "", "error"},
    {"no colon", "now", "1100", "error"},
    {"no hour", "now", ":30", "error"},
    {"no minute", "now", "11:", "error"},
    {"minute that is not a number", "now", "11:3x", "error"},
    {"at most two minute characters without a date", "now", "11:305", "20260704_113000"},
    {"at most four year characters", "now", "11:30 1/1/20261", "20260101_113000"},
    {"date without its second slash", "now", "11:00 5/6", "error"},
    {"date with other separators", "now", "11:00 5-6-2026", "error"},
    {"date before time", "now", "5/6/2026 11:00", "error"},
    {"year 0", "now", "11:00 1/1/0", "error"},
    {"year 1", "now", "07:08 09/10/0001", "00011009_070800"},
    {"a position whose date is not numbers searches today", "abcdefgh_xxxxxx", "11:00", "20260704_110000"},
    {"a position shorter than a date searches today", "2026031", "11:00", "20260704_110000"},
    {"a position with numbers that are no date", "20261345_000000", "11:00", "error"},
    {"a signed hour", "now", "+11:00", "20260704_110000"},
    {"a negative hour wraps to 65535", "now", "-1:00", "error"},
    {"parts are kept as 16-bit numbers", "now", "65547:00", "20260704_110000"},
};

// Names each case after its reason in test listings.
void PrintTo(const SearchCase& row, std::ostream* out) {
    *out << row.why;
}

class ParseSearchDateTimeTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(ParseSearchDateTimeTest, Reads) {
    // Only the clock's date matters to the results: every case takes its time from the typed text,
    // so the 15:30 never shows.
    const ManualClock clock(test::localTime(2026, 7, 4, 15, 30));
    const auto& row = GetParam();
    EXPECT_EQ(parseSearchDateTime(row.position, row.text, clock), row.expected) << row.why;
}

// Each row becomes its own instance of Forms/ParseSearchDateTimeTest.Reads, shown by its reason
// through PrintTo.
INSTANTIATE_TEST_SUITE_P(Forms, ParseSearchDateTimeTest, ::testing::ValuesIn(searchCases));

} // namespace
} // namespace sentrovel
