/*
 * Tests navigateSnapshot, which turns a site, a step, a display mode and the shown position into
 * the next position to show. Positions are stamp texts cut from snapshot file names, or the live
 * markers "now" in snaps mode and "thu" in thumbs mode. Every row is run both through a freshly
 * built folder index and through a plain reference walk of the folder, and both must give the
 * expected text. A manual clock fixes the day that live-based day steps count from.
 */
#include "web/pages/NavigateSnapshot.h"

#include "SnapshotFixture.h"
#include "SnapshotReferenceWalk.h"

#include <gtest/gtest.h>
#include <initializer_list>

namespace sentrovel {
namespace {

using enum SnapshotStep;

// why is printed when a row fails, position is the shown stamp or live marker, and expected is the
// text navigation must return.
struct StepCase {
    const char* why;
    SnapshotStep step;
    DisplayMode mode;
    const char* position;
    const char* expected;
};

// Each row is checked through the index and through the plain walk of the folder.
class NavigationFixture : public ::testing::Test {
protected:
    // Adds each name to the folder through addEntry, before the index is built in expectRows.
    void fill(std::initializer_list<const char*> names) {
        for (const char* name : names)
            test::addEntry(folder.path(), name);
    }
    // Builds a new index of the whole folder on each call, so entries added before it are seen.
    // The index and the reference walk must agree on every row.
    void expectRows(int site, std::initializer_list<StepCase> rows) {
        const auto indexOwner = test::wholeIndex(folder.path());
        SnapshotFolderIndex& index = *indexOwner;
        for (const auto& row : rows) {
            EXPECT_EQ(navigateSnapshot(index, site, row.step, row.mode, row.position, clock), row.expected)
                << row.why << " (index)";
            EXPECT_EQ(test::referenceNavigate(folder.path(), site, row.step, row.mode, row.position, clock),
                      row.expected)
                << row.why << " (walk)";
        }
    }

    test::TempFolder folder;
    // The clock stands at 13:00 on the day of most stamps below. Day steps from live count from
    // this day, and tests may move it with set.
    ManualClock clock{test::localTime(2026, 7, 4, 13, 0)};
};

constexpr auto Snaps = DisplayMode::Snaps;
constexpr auto Thumbs = DisplayMode::Thumbs;

// Only site 1's three pictures count; the site 2 picture is left out. Previous from a position
// after the newest, like 130000, gives live. A search takes the first picture at or after the
// position, or live if none follows.
TEST_F(NavigationFixture, ThreeSnapshotsOfToday) {
    fill({"snapshot_1_20260704_100000.jpg", "snapshot_1_20260704_110000.jpg",
          "snapshot_1_20260704_120000.jpg", "snapshot_2_20260704_123000.jpg"});
    expectRows(
        1, {
               {"previous from live is the newest", StepPrevious, Snaps, "now", "20260704_120000"},
               {"previous steps back", StepPrevious, Snaps, "20260704_120000", "20260704_110000"},
               {"previous of the oldest is the oldest", StepPrevious, Snaps, "20260704_100000",
                "20260704_100000"},
               {"previous from a gone later picture is live", StepPrevious, Snaps, "20260704_130000", "now"},
               {"previous between pictures", StepPrevious, Snaps, "20260704_103000", "20260704_100000"},
               {"next of the newest is live", StepNext, Snaps, "20260704_120000", "now"},
               {"next from live stays live", StepNext, Snaps, "now", "now"},
               {"next steps forward", StepNext, Snaps, "20260704_100000", "20260704_110000"},
               {"search takes the picture at the minute's first second", StepSearch, Snaps, "20260704_110000",
                "20260704_110000"},
               {"search between pictures takes the next", StepSearch, Snaps, "20260704_103000",
                "20260704_110000"},
               {"search after every picture is live", StepSearch, Snaps, "20260704_123000", "now"},
               {"search before every picture", StepSearch, Snaps, "20260101_000000", "20260704_100000"},
               {"thumbs: previous from its live marker", StepPrevious, Thumbs, "thu", "20260704_120000"},
               {"thumbs: next of the newest is its live marker", StepNext, Thumbs, "20260704_120000", "thu"},
               {"the other mode's marker is no live picture here", StepPrevious, Thumbs, "now", "thu"},
               {"keep and last-taken never navigate", StepKeep, Snaps, "20260704_110000", "now"},
           });
}

// The stamps cross two month ends, so day steps must move between months and still pick the right
// picture.
TEST_F(NavigationFixture, DaySteps) {
    fill({"snapshot_1_20260130_080000.jpg", "snapshot_1_20260130_200000.jpg",
          "snapshot_1_20260131_090000.jpg", "snapshot_1_20260201_070000.jpg",
          "snapshot_1_20260201_210000.jpg", "snapshot_1_20260228_120000.jpg",
          "snapshot_1_20260301_060000.jpg"});
    expectRows(1, {
                      {"previous day, nothing later on that day: the one before", StepPreviousDay, Snaps,
                       "20260201_210000", "20260131_090000"},
                      {"previous day, a later picture on that day", StepPreviousDay, Snaps, "20260131_090000",
                       "20260130_200000"},
                      {"previous day before the oldest: the oldest", StepPreviousDay, Snaps,
                       "20260130_080000", "20260130_080000"},
                      {"previous day across a month end", StepPreviousDay, Snaps, "20260301_060000",
                       "20260228_120000"},
                      {"next day, next picture on a later day", StepNextDay, Snaps, "20260130_080000",
                       "20260131_090000"},
                      {"next day, an earlier picture on that day", StepNextDay, Snaps, "20260131_090000",
                       "20260201_070000"},
                      {"next day, that day has none at that time", StepNextDay, Snaps, "20260130_200000",
                       "20260131_090000"},
                      {"next day after the newest is live", StepNextDay, Snaps, "20260301_060000", "now"},
                  });
}

TEST_F(NavigationFixture, DayStepsFromTheLivePicture) {
    fill({"snapshot_1_20260227_120000.jpg", "snapshot_1_20260228_120000.jpg",
          "snapshot_1_20260301_060000.jpg", "snapshot_1_20260303_060000.jpg"});
    // The clock moves to a day that has no picture, at 09:00. From live, previous day lands on the
    // day before's only picture, and next day lands on the picture of the day after.
    clock.set(test::localTime(2026, 3, 2, 9, 0));
    expectRows(1,
               {
                   {"previous day: the start of yesterday", StepPreviousDay, Snaps, "now", "20260301_060000"},
                   {"next day: the start of tomorrow, the day before has none", StepNextDay, Snaps, "now",
                    "20260303_060000"},
                   {"thumbs marker counts as live in thumbs mode", StepPreviousDay, Thumbs, "thu",
                    "20260301_060000"},
               });
    // At 09:00 on February's last day, next day from live lands on the first picture of the
    // following month.
    clock.set(test::localTime(2026, 2, 28, 9, 0));
    expectRows(1, {{"next day into March", StepNextDay, Snaps, "now", "20260301_060000"}});
}

// Only the day number is compared. From day 16, previous day looks for day 15 and finds it in the
// following month. From day 14, next day finds day 15 a month earlier.
TEST_F(NavigationFixture, DayOfMonthIsComparedWithoutMonthOrYear) {
    fill({"snapshot_1_20260114_100000.jpg", "snapshot_1_20260215_120000.jpg",
          "snapshot_1_20260320_120000.jpg"});
    expectRows(1, {
                      {"a picture a month later on the same day number counts", StepPreviousDay, Snaps,
                       "20260116_090000", "20260215_120000"},
                      {"next day may go a month back when the day number matches", StepNextDay, Snaps,
                       "20260314_110000", "20260215_120000"},
                  });
}

// A position is the 15 characters after the first 11 of the name, compared as text.
// "snapshot_12_20260101_000000.jpg" gives "_20260101_00000", the ".tmp" copy gives its picture's
// stamp, and "abc.jpg" sorts after every stamp that starts with a digit.
TEST_F(NavigationFixture, NamesOffTheRuleAreWalkedLikeAnyOther) {
    fill({"snapshot_1_20260704_100000.jpg", "snapshot_1_abc.jpg", "snapshot_12_20260101_000000.jpg",
          "snapshot_1_20260704_100000.jpg.tmp", "snapshot_2_20260704_110000.jpg",
          "Snapshot_1_20260704_110000.jpg"});
    expectRows(1, {
                      {"a letter name sorts after the stamps, before the live marker", StepPrevious, Snaps,
                       "now", "abc.jpg"},
                      {"the unfinished copy sorts right after its picture", StepNext, Snaps,
                       "20260704_100000", "20260704_100000"},
                      {"site 12 is in site 1's listing, before its pictures", StepPrevious, Snaps,
                       "20260704_100000", "_20260101_00000"},
                  });
    expectRows(12, {{"site 12's names are cut at the one-digit positions too", StepPrevious, Snaps, "now",
                     "_20260101_00000"}});
    const auto indexOwner = test::wholeIndex(folder.path());
    SnapshotFolderIndex& index = *indexOwner;
    // A day step needs a stamp as its position; "abc.jpg" is not one, so both ways throw
    // invalid_argument.
    EXPECT_THROW(navigateSnapshot(index, 1, StepPreviousDay, Snaps, "abc.jpg", clock), std::invalid_argument);
    EXPECT_THROW(test::referenceNavigate(folder.path(), 1, StepPreviousDay, Snaps, "abc.jpg", clock),
                 std::invalid_argument);
}

// For a site with no pictures, every navigating step in both modes returns that mode's live
// marker.
TEST_F(NavigationFixture, SiteWithoutPicturesIsAlwaysLive) {
    fill({"snapshot_2_20260704_100000.jpg"});
    for (const auto step : {StepNext, StepPrevious, StepSearch, StepNextDay, StepPreviousDay})
        expectRows(1, {{"no picture of site 1", step, Snaps, "20260704_100000", "now"},
                       {"no picture of site 1, thumbs", step, Thumbs, "thu", "thu"}});
}

// An index of a folder that does not exist gives "now" for every navigating step.
TEST(NavigationWithoutFolder, EveryStepIsLive) {
    const ManualClock clock(test::localTime(2026, 7, 4));
    const auto indexOwner = test::wholeIndex("/nonexistent/sentrovel/snaps/");
    SnapshotFolderIndex& index = *indexOwner;
    for (const auto step : {StepNext, StepPrevious, StepSearch, StepNextDay, StepPreviousDay})
        EXPECT_EQ(navigateSnapshot(index, 1, step, Snaps, "now", clock), "now");
}

} // namespace
} // namespace sentrovel
