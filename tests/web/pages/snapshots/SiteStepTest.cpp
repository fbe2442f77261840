/*
 * Drives takeSiteStep through scripted browsing sessions and checks, after each request, the
 * session's current position, the status constant and the image name it returns. The fixture puts
 * three site-1 snapshots from 10:00 to 12:00 on 4 July 2026 and one site-2 snapshot on 3 July into
 * a temporary folder, indexes that folder, and fixes the clock at 13:00 on 4 July. Rows run in
 * order against one session, so each row's expectation depends on where earlier rows left the
 * position. A last test checks which texts isPositionText accepts.
 */
#include "web/pages/SiteStep.h"

#include "SnapshotFixture.h"
#include "web/pages/SnapshotNaming.h"

#include <gtest/gtest.h>

namespace sentrovel {
namespace {

// One request of a browsing session; the rows of a test run in order in one session.
struct RequestRow {
    const char* command;
    const char* datetime;
    const char* index;
    const char* current; // "Current" afterwards
    const char* status;  // the status constant
    const char* image;
};

class SiteStepTest : public ::testing::Test {
protected:
    SiteStepTest() {
        for (const char* stamp : {"20260704_100000", "20260704_110000", "20260704_120000"})
            test::addSnapshot(folder.path(), 1, stamp);
        test::addSnapshot(folder.path(), 2, "20260703_090000");
    }

    // Rows are counted from 1 so a failure names its row and command. The session is never reset
    // here, so a second call continues where the first left off.
    void run(std::initializer_list<RequestRow> rows) {
        int line = 0;
        for (const auto& row : rows) {
            ++line;
            const auto outcome =
                takeSiteStep({row.index, row.command, row.datetime, std::nullopt}, session, index, clock);
            EXPECT_EQ(session.current, row.current) << "row " << line << ": " << row.command;
            EXPECT_STREQ(outcome.statusConstant, row.status) << "row " << line << ": " << row.command;
            EXPECT_EQ(outcome.imageName, row.image) << "row " << line << ": " << row.command;
        }
    }

    test::TempFolder folder;
    SnapshotFolderIndex index{folder.path()};
    ManualClock clock{test::localTime(2026, 7, 4, 13, 0)};
    SiteSessionValues session{"now", "0", "1"};
};

// Traced from live: prevsnap steps to 12:00, then 11:00, then 10:00, and stays at 10:00, the
// oldest. nextday from 11:00 expects live. nextsnap past 12:00 expects live, and it stays there.
// prevday on site 2 reaches 09:00 on 3 July, and the upper-case PREVSNAP after it is expected to
// return live rather than step.
TEST_F(SiteStepTest, BrowsingHistoryAndBack) {
    run({
        {"", "", "1", "now", "svb_HTML_Lasttaken", "snapshot_1_now.jpg"},
        {"prevsnap", "", "1", "20260704_120000", "svb_HTML_History", "snapshot_1_20260704_120000.jpg"},
        {"prevsnap", "", "1", "20260704_110000", "svb_HTML_History", "snapshot_1_20260704_110000.jpg"},
        {"prevsnap", "", "1", "20260704_100000", "svb_HTML_History", "snapshot_1_20260704_100000.jpg"},
        {"prevsnap", "", "1", "20260704_100000", "svb_HTML_History", "snapshot_1_20260704_100000.jpg"},
        {"nextsnap", "", "1", "20260704_110000", "svb_HTML_History", "snapshot_1_20260704_110000.jpg"},
        {"nextday", "", "1", "now", "svb_HTML_Lasttaken", "snapshot_1_now.jpg"},
        {"prevsnap", "", "1", "20260704_120000", "svb_HTML_History", "snapshot_1_20260704_120000.jpg"},
        {"nextsnap", "", "1", "now", "svb_HTML_Lasttaken", "snapshot_1_now.jpg"},
        {"nextsnap", "", "1", "now", "svb_HTML_Lasttaken", "snapshot_1_now.jpg"},
        {"prevday", "", "2", "20260703_090000", "svb_HTML_History", "snapshot_2_20260703_090000.jpg"},
        {"PREVSNAP", "", "2", "now", "svb_HTML_Lasttaken", "snapshot_2_now.jpg"},
    });
}

// Searching 11:00 expects the 12:00 picture, not the one taken at 11:00, and 9:59 on 4/7/2026
// expects 10:00: the first snapshot after the searched time. 12:30 has none after it and expects
// live. Hour 25 and an empty text expect the error status with the position unchanged.
TEST_F(SiteStepTest, Searches) {
    run({
        {"prevsnap", "", "1", "20260704_120000", "svb_HTML_History", "snapshot_1_20260704_120000.jpg"},
        {"search", "11:00", "1", "20260704_120000", "svb_HTML_Searchsuccesful",
         "snapshot_1_20260704_120000.jpg"},
        {"search", "9:59 4/7/2026", "1", "20260704_100000", "svb_HTML_Searchsuccesful",
         "snapshot_1_20260704_100000.jpg"},
        {"search", "25:00", "1", "20260704_100000", "svb_HTML_Errorsearching",
         "snapshot_1_20260704_100000.jpg"},
        {"search", "12:30", "1", "now", "svb_HTML_Lasttaken", "snapshot_1_now.jpg"},
        {"search", "", "1", "now", "svb_HTML_Errorsearching", "snapshot_1_now.jpg"},
    });
}

// Thumbs mode shows the position as thu. Switching back to snaps mode keeps a stored position and
// turns thu into now.
TEST_F(SiteStepTest, ModesAndScripts) {
    run({
        {"modethumbs", "", "1", "thu", "svb_HTML_Thumbsmode", "snapshot_1_thu.jpg"},
        {"prevsnap", "", "1", "20260704_120000", "svb_HTML_History", "snapshot_1_20260704_120000.jpg"},
        {"modesnaps", "", "1", "20260704_120000", "svb_HTML_Snapsmode", "snapshot_1_20260704_120000.jpg"},
        {"nextsnap", "", "1", "now", "svb_HTML_Lasttaken", "snapshot_1_now.jpg"},
        {"modethumbs", "", "1", "thu", "svb_HTML_Thumbsmode", "snapshot_1_thu.jpg"},
        {"modesnaps", "", "1", "now", "svb_HTML_Snapsmode", "snapshot_1_now.jpg"},
        {"disablescripts", "", "1", "now", "svb_HTML_Scriptsdisabled", "snapshot_1_now.jpg"},
    });
    // Both flags read 0 here. The second run continues this same session and expects both to be 1
    // after enablescripts and modethumbs.
    EXPECT_EQ(session.scripts, "0");
    EXPECT_EQ(session.thumbs, "0");
    run({{"enablescripts", "", "1", "now", "svb_HTML_Scriptsenabled", "snapshot_1_now.jpg"},
         {"modethumbs", "", "1", "thu", "svb_HTML_Thumbsmode", "snapshot_1_thu.jpg"}});
    EXPECT_EQ(session.scripts, "1");
    EXPECT_EQ(session.thumbs, "1");
}

// The index text goes into the image name exactly as received, so 01 and abc appear unchanged.
// Site 3 has no snapshots, and its prevsnap is expected to give live.
TEST_F(SiteStepTest, IndexTextNamesTheImageAsReceived) {
    run({
        {"prevsnap", "", "01", "20260704_120000", "svb_HTML_History", "snapshot_01_20260704_120000.jpg"},
        {"", "", "abc", "now", "svb_HTML_Lasttaken", "snapshot_abc_now.jpg"},
        {"prevsnap", "", "abc", "20260704_120000", "svb_HTML_History", "snapshot_abc_20260704_120000.jpg"},
        {"prevsnap", "", "3", "now", "svb_HTML_Lasttaken", "snapshot_3_now.jpg"},
    });
}

// A day step needs a dated position: from abc it is expected to throw and leave the position as it
// was.
TEST_F(SiteStepTest, DayStepFromAPositionThatIsNoDateFails) {
    session.current = "abc";
    EXPECT_THROW(takeSiteStep({"1", "nextday", "", std::nullopt}, session, index, clock),
                 std::invalid_argument);
    EXPECT_EQ(session.current, "abc");
}

// Accepted are the two markers and yyyymmdd_hhmmss stamps of real moments, such as 29 February
// 2024. Rejected are impossible dates, hour 24, minute or second 60, a wrong separator, a sign or
// space, trailing text, upper case and the empty text.
TEST(PositionText, MarkersAndRealMomentsOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"now", true},
        {"thu", true},
        {"20260704_100000", true},
        {"20240229_235959", true},
        {"00010101_000000", true},
        {"20230229_000000", false}, // no such day
        {"00000101_000000", false}, // no year 0
        {"20260704_240000", false},
        {"20260704_106000", false},
        {"20260704_100060", false},
        {"2026070_1000000", false},
        {"20260704-100000", false},
        {"+0260704_100000", false},
        {" 0260704_100000", false},
        {"20260704_100000x", false},
        {"NOW", false},
        {"", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(isPositionText(text), valid) << text;
}

} // namespace
} // namespace sentrovel
