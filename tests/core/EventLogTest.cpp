#include "core/EventLog.h"

#include "core/DateTimeText.h"
#include "core/LogRotation.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::readFile;
using test::TempFolder;
using test::writeFile;

WallTime at(int year, int month, int day, int hour, int minute, int second) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&fields));
}

class EventLogTest : public ::testing::Test {
protected:
    fs::path logFile() const { return folder.path() / logFileName; }
    std::size_t lineSize(std::string_view text) const {
        return localeDateTimeText(clock.now()).size() + std::string_view(" > LOG: ").size() + text.size() + 2;
    }
    void open() { log.open(folder.path()); }

    TempFolder folder;
    ManualClock clock{at(2026, 12, 6, 14, 20, 7)};
    MainWindowState state;
    bool adminView = false;
    EventLog log{clock, state, [this] { return adminView; }};
};

TEST_F(EventLogTest, LineHasDateKindTagAndTextAndEndsInCrLf) {
    open();
    log.WriteLog(LogKind::ERR, "Exception raised when checking IP: refused");
    log.WriteLog(LogKind::LOG, "");
    log.WriteLog(9, "odd kind");
    log.writeThreadLine("Session started");
    const std::string date = localeDateTimeText(clock.now());
    EXPECT_EQ(readFile(logFile()), date + " > ERR: Exception raised when checking IP: refused\r\n" + date +
                                       " > LOG: \r\n" + date + " > : odd kind\r\n" + date +
                                       " > THR: Session started\r\n");
    ASSERT_EQ(state.memoLines().size(), 4u);
    EXPECT_EQ(state.memoLines()[1], date + " > LOG: ");
}

TEST_F(EventLogTest, SystemLinesOnlyInTheAdministratorView) {
    open();
    log.WriteLog(LogKind::SYS, "hidden");
    EXPECT_TRUE(state.memoLines().empty());
    EXPECT_EQ(readFile(logFile()), "");
    adminView = true;
    log.WriteLog(LogKind::SYS, "shown");
    EXPECT_EQ(state.memoLines().size(), 1u);
    EXPECT_NE(readFile(logFile()).find("SYS: shown"), std::string::npos);
}

TEST_F(EventLogTest, MemoKeepsTheNewest201LinesAndTheFileAll) {
    open();
    for (int i = 1; i <= 300; ++i)
        log.WriteLog(LogKind::LOG, "line " + std::to_string(i));
    ASSERT_EQ(state.memoLines().size(), 201u);
    EXPECT_TRUE(state.memoLines().front().ends_with("line 100"));
    EXPECT_TRUE(state.memoLines().back().ends_with("line 300"));
    const std::string file = readFile(logFile());
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 300);
}

TEST_F(EventLogTest, RotatesExactlyWhenTheFileReaches2097280Bytes) {
    const std::string text = "filler";
    writeFile(logFile(), std::string(2097279 - lineSize(text), '.'));
    open();
    log.WriteLog(LogKind::LOG, text);
    EXPECT_EQ(fs::file_size(logFile()), 2097279u) << "one byte short: no rotation";

    log.WriteLog(LogKind::LOG, "x");
    const fs::path rotated = folder.path() / "Log-Engine_20261206_142007.txt";
    ASSERT_TRUE(fs::exists(rotated));
    EXPECT_EQ(fs::file_size(rotated), 2097279u + lineSize("x"));
    EXPECT_EQ(fs::file_size(logFile()), 0u);

    log.WriteLog(LogKind::LOG, "next");
    EXPECT_EQ(readFile(logFile()), localeDateTimeText(clock.now()) + " > LOG: next\r\n");
}

TEST_F(EventLogTest, RefusedRenameKeepsWritingToTheCurrentFile) {
    // A copy from the same second already exists: replacing it would lose its lines.
    writeFile(folder.path() / "Log-Engine_20261206_142007.txt", "earlier copy");
    writeFile(logFile(), std::string(2097280, '.'));
    open();
    log.WriteLog(LogKind::LOG, "kept");
    log.WriteLog(LogKind::LOG, "also kept");
    EXPECT_EQ(readFile(folder.path() / "Log-Engine_20261206_142007.txt"), "earlier copy");
    const std::string current = readFile(logFile());
    EXPECT_EQ(current.size(), 2097280 + lineSize("kept") + lineSize("also kept"));

    clock.advance(1s);
    log.WriteLog(LogKind::LOG, "rotates now");
    EXPECT_TRUE(fs::exists(folder.path() / "Log-Engine_20261206_142008.txt"));
    EXPECT_EQ(fs::file_size(logFile()), 0u);
}

TEST_F(EventLogTest, OverBudgetRotationDeletesTheOldestRotatedCopyOnly) {
    const auto setAge = [&](const char* name, std::chrono::hours age, std::size_t size) {
        writeFile(folder.path() / name, std::string(size, 'o'));
        fs::last_write_time(folder.path() / name, fs::file_time_type::clock::now() - age);
    };
    setAge("Log-Engine-old.txt", 900h, 10);    // counted, but never a candidate
    setAge("Log-Engine_backup.txt", 500h, 10); // a candidate: the oldest one
    setAge("Log-Engine_20200101_000000.txt", 400h, 10);
    log.setMaxSizeLogs(0);
    writeFile(logFile(), std::string(2097280, '.'));
    open();
    log.WriteLog(LogKind::LOG, "rotate");
    EXPECT_TRUE(fs::exists(folder.path() / "Log-Engine-old.txt"));
    EXPECT_FALSE(fs::exists(folder.path() / "Log-Engine_backup.txt"));
    EXPECT_TRUE(fs::exists(folder.path() / "Log-Engine_20200101_000000.txt")) << "one file per rotation";
}

TEST_F(EventLogTest, WithinBudgetNothingIsDeleted) {
    writeFile(folder.path() / "Log-Engine_20200101_000000.txt", "old");
    writeFile(logFile(), std::string(2097280, '.'));
    log.setMaxSizeLogs(2);
    open();
    log.WriteLog(LogKind::LOG, "rotate");
    EXPECT_TRUE(fs::exists(folder.path() / "Log-Engine_20200101_000000.txt"));
}

TEST_F(EventLogTest, OpeningInAMissingFolderFails) {
    EXPECT_THROW(log.open(folder.path() / "missing"), LogWriteError);
}

TEST(PurgeOldestLog, OrdersByTwoSecondTimeThenSizeThenName) {
    TempFolder folder;
    const auto base = fs::file_time_type::clock::now() - 100h;
    const auto place = [&](const char* name, std::size_t size, std::chrono::seconds offset) {
        writeFile(folder.path() / name, std::string(size, 'x'));
        fs::last_write_time(folder.path() / name, base + offset);
    };
    // Same two-second slot for the first three (aligned to an even second below).
    const auto aligned = std::chrono::floor<std::chrono::seconds>(base.time_since_epoch()).count() % 2;
    const std::chrono::seconds start(aligned == 0 ? 0 : 1);
    place("Log-Engine_c.txt", 5, start);
    place("Log-Engine_b.txt", 5, start + 1s);
    place("Log-Engine_a.txt", 9, start);
    place("log-engine_z.txt", 1, start + 10s);
    place("Log-Engine.txt", 1, start - 50s); // the live file is not a rotated copy

    const std::vector<const char*> expectedOrder = {"Log-Engine_b.txt", "Log-Engine_c.txt",
                                                    "Log-Engine_a.txt", "log-engine_z.txt"};
    for (const char* name : expectedOrder) {
        PurgeOldestLog(folder.path());
        EXPECT_FALSE(fs::exists(folder.path() / name)) << name;
    }
    EXPECT_TRUE(fs::exists(folder.path() / "Log-Engine.txt"));
    PurgeOldestLog(folder.path()); // nothing left to delete
    EXPECT_TRUE(fs::exists(folder.path() / "Log-Engine.txt"));
}

TEST(DosPackedDateTime, PacksLocalFieldsWithTwoSecondResolution) {
    const auto wall = at(2026, 12, 6, 14, 20, 7);
    const auto fileTime = std::chrono::file_clock::from_sys(wall);
    const std::uint32_t packed = dosPackedDateTime(fileTime);
    EXPECT_EQ(packed >> 25, 2026u - 1980);
    EXPECT_EQ((packed >> 21) & 0xF, 12u);
    EXPECT_EQ((packed >> 16) & 0x1F, 6u);
    EXPECT_EQ((packed >> 11) & 0x1F, 14u);
    EXPECT_EQ((packed >> 5) & 0x3F, 20u);
    EXPECT_EQ(packed & 0x1F, 3u);
}

} // namespace
} // namespace sentrovel
