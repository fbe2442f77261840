/*
 * Tests EventLog and the free functions that order and purge rotated copies. EventLog writes each
 * line as the local date text, " > ", a kind tag and the text, ends it in CR LF, and sends it to
 * both the log file and the main window memo. A ManualClock fixes the time, so rotated names and
 * line sizes are known exactly, and lineSize gives the bytes one line takes. The tests cover
 * rotation at the size limit, a copy name already taken, the size budget for copies, file modes
 * and escaping of control characters. They also cover lines held while the file refuses writes,
 * until it takes them again.
 */
#include "core/EventLog.h"

#include "base/DateTimeText.h"
#include "core/LogRotation.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::readFile;
using test::TempFolder;
using test::writeFile;

// Builds a wall time from local fields; tm_isdst -1 lets mktime decide whether daylight saving
// applies.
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
    // The date, the eight bytes of " > LOG: ", the text and two for CR LF; a THR line is the same
    // length. For example, "kept" takes the date plus 14 bytes.
    std::size_t lineSize(std::string_view text) const {
        return localeDateTimeText(clock.now()).size() + std::string_view(" > LOG: ").size() + text.size() + 2;
    }
    void open() { log.open(folder.path()); }

    TempFolder folder;
    // The clock stands still unless advanced, so a copy rotated now always gets the same name.
    ManualClock clock{at(2026, 12, 6, 14, 20, 7)};
    MainWindowState state;
    bool adminView = false;
    // The callback is asked at each write, so changing adminView mid-test takes effect at once.
    EventLog log{clock, state, [this] { return adminView; }};
};

TEST_F(EventLogTest, LineHasDateKindTagAndTextAndEndsInCrLf) {
    open();
    log.writeLog(LogKind::ERR, "Exception raised when checking IP: refused");
    log.writeLog(LogKind::LOG, "");
    // Kind 9 has no tag, so the line shows an empty one before the colon.
    log.writeLog(9, "odd kind");
    log.writeThreadLine("Session started");
    const std::string date = localeDateTimeText(clock.now());
    EXPECT_EQ(readFile(logFile()), date + " > ERR: Exception raised when checking IP: refused\r\n" + date +
                                       " > LOG: \r\n" + date + " > : odd kind\r\n" + date +
                                       " > THR: Session started\r\n");
    ASSERT_EQ(state.memoLines().size(), 4u);
    // An empty text still keeps the tag and its trailing space.
    EXPECT_EQ(state.memoLines()[1], date + " > LOG: ");
}

TEST_F(EventLogTest, SystemLinesOnlyInTheAdministratorView) {
    open();
    log.writeLog(LogKind::SYS, "hidden");
    EXPECT_TRUE(state.memoLines().empty());
    // A hidden SYS line reaches neither the memo nor the file.
    EXPECT_EQ(readFile(logFile()), "");
    adminView = true;
    log.writeLog(LogKind::SYS, "shown");
    EXPECT_EQ(state.memoLines().size(), 1u);
    EXPECT_NE(readFile(logFile()).find("SYS: shown"), std::string::npos);
}

TEST_F(EventLogTest, MemoKeepsTheNewest201LinesAndTheFileAll) {
    open();
    for (int i = 1; i <= 300; ++i)
        log.writeLog(LogKind::LOG, "line " + std::to_string(i));
    ASSERT_EQ(state.memoLines().size(), 201u);
    EXPECT_TRUE(state.memoLines().front().ends_with("line 100"));
    EXPECT_TRUE(state.memoLines().back().ends_with("line 300"));
    const std::string file = readFile(logFile());
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 300);
}

TEST_F(EventLogTest, RotatesExactlyWhenTheFileReachesOneBlockOverItsLimit) {
    struct Case {
        std::optional<std::uintmax_t> rotationBlocks; // none: the installed engine's 16384
        std::uintmax_t fullAt;
    };
    // Rotation happens at (blocks + 1) × 128 bytes: 16385 × 128 = 2097280 for the default, 513 ×
    // 128 = 65664 for 512 blocks, and 2 × 128 = 256 for one block.
    for (const Case& c : {Case{std::nullopt, 2097280}, Case{512, 65664}, Case{1, 256}}) {
        // Each case has its own folder and log, so no earlier copy or file is in its way.
        const TempFolder caseFolder;
        EventLog caseLog{clock, state, [] { return false; }};
        if (c.rotationBlocks)
            caseLog.setRotationBlocks(*c.rotationBlocks);
        const fs::path file = caseFolder.path() / logFileName;
        const std::string text = "filler";
        // Filler sized so that the one line below leaves the file one byte short of fullAt.
        writeFile(file, std::string(c.fullAt - 1 - lineSize(text), '.'));
        caseLog.open(caseFolder.path());
        caseLog.writeLog(LogKind::LOG, text);
        EXPECT_EQ(fs::file_size(file), c.fullAt - 1) << c.fullAt << ": one byte short, no rotation";

        // This line carries the file past fullAt: it is written whole, then the file is renamed
        // and a new empty one begun.
        caseLog.writeLog(LogKind::LOG, "x");
        const fs::path rotated = caseFolder.path() / "Log-Engine_20261206_142007.txt";
        ASSERT_TRUE(fs::exists(rotated)) << c.fullAt;
        EXPECT_EQ(fs::file_size(rotated), c.fullAt - 1 + lineSize("x"));
        EXPECT_EQ(fs::file_size(file), 0u);

        // The next line goes to the new file, which held nothing before it.
        caseLog.writeLog(LogKind::LOG, "next");
        EXPECT_EQ(readFile(file), localeDateTimeText(clock.now()) + " > LOG: next\r\n");
    }
}

TEST_F(EventLogTest, RefusedRenameKeepsWritingToTheCurrentFile) {
    // A copy from the same second already exists: replacing it would lose its lines.
    writeFile(folder.path() / "Log-Engine_20261206_142007.txt", "earlier copy");
    // Already at its limit, so the first write tries to rotate, but the copy name for this second
    // is taken.
    writeFile(logFile(), std::string(2097280, '.'));
    open();
    log.writeLog(LogKind::LOG, "kept");
    log.writeLog(LogKind::LOG, "also kept");
    EXPECT_EQ(readFile(folder.path() / "Log-Engine_20261206_142007.txt"), "earlier copy");
    const std::string current = readFile(logFile());
    // Neither line is lost: both went to the current file.
    EXPECT_EQ(current.size(), 2097280 + lineSize("kept") + lineSize("also kept"));

    // A second later the copy name is free, so the rotation goes through.
    clock.advance(1s);
    log.writeLog(LogKind::LOG, "rotates now");
    EXPECT_TRUE(fs::exists(folder.path() / "Log-Engine_20261206_142008.txt"));
    EXPECT_EQ(fs::file_size(logFile()), 0u);
}

TEST_F(EventLogTest, OverBudgetRotationDeletesOldestCopiesUntilWithinBudget) {
    const auto setAge = [&](const char* name, std::chrono::hours age, std::size_t size) {
        writeFile(folder.path() / name, std::string(size, 'o'));
        fs::last_write_time(folder.path() / name, fs::file_time_type::clock::now() - age);
    };
    setAge("Log-Engine-old.txt", 900h, 10); // counted, but never a candidate
    setAge("Log-Engine_backup.txt", 500h, 700 * 1024);
    setAge("Log-Engine_20200101_000000.txt", 400h, 700 * 1024);
    setAge("Log-Engine_20200102_000000.txt", 300h, 700 * 1024);
    // Copies are measured in whole MiB. After the two oldest go, 2.68 MiB counts as 2 and the
    // purge stops.
    log.setMaxSizeLogs(2);
    writeFile(logFile(), std::string(2097280, '.'));
    open();
    log.writeLog(LogKind::LOG, "rotate"); // 4.05 MiB of logs: two copies go, 2.68 MiB stay
    EXPECT_TRUE(fs::exists(folder.path() / "Log-Engine-old.txt"));
    // The oldest candidate goes first even though its name carries no date.
    EXPECT_FALSE(fs::exists(folder.path() / "Log-Engine_backup.txt"));
    EXPECT_FALSE(fs::exists(folder.path() / "Log-Engine_20200101_000000.txt"));
    EXPECT_TRUE(fs::exists(folder.path() / "Log-Engine_20200102_000000.txt")) << "within budget: kept";
    EXPECT_TRUE(fs::exists(folder.path() / "Log-Engine_20261206_142007.txt"));

    // With no budget at all even the copy just made goes; the live file is never a candidate.
    log.setMaxSizeLogs(0);
    // Refilled to the limit and opened again, so the next line rotates.
    writeFile(logFile(), std::string(2097280, '.'));
    open();
    // A new second, so the copy name is free.
    clock.advance(1s);
    log.writeLog(LogKind::LOG, "rotate again");
    EXPECT_FALSE(fs::exists(folder.path() / "Log-Engine_20200102_000000.txt"));
    EXPECT_FALSE(fs::exists(folder.path() / "Log-Engine_20261206_142008.txt"));
    EXPECT_TRUE(fs::exists(logFile()));
}

// A file to place before a purge: its name, how long ago it was written, and its size in KiB.
struct LogFileOnDisk {
    const char* name;
    std::chrono::hours age;
    std::uintmax_t kib;
};

// One purge: the files placed, the budget, and the names expected to remain.
struct PurgeCase {
    const char* what;
    std::vector<LogFileOnDisk> files;
    long maxSizeLogs;
    std::vector<const char*> kept;
};

// The budget counts "Log-Engine…" in its exact case; a copy that matches the purge's pattern only
// without regard to case may go, but was never counted, so it must not end the purge early.
TEST(LogPurge, DeletesOldestCopiesUntilTheCountedFilesAreWithinBudget) {
    // First case traced: the counted files are 1536 + 2048 KiB = 3.5 MiB. The lowercase copy goes
    // first as the oldest but frees nothing counted, then the 2020 copy goes and 2 MiB remains.
    const PurgeCase cases[] = {
        {"an uncounted copy is deleted and the purge goes on",
         {{"log-engine_lower.txt", 900h, 3072},
          {"Log-Engine_20200101_000000.txt", 500h, 1536},
          {"Log-Engine_20261206_142007.txt", 1h, 2048}},
         2,
         {"Log-Engine_20261206_142007.txt"}},
        {"no budget: every copy goes, counted or not",
         {{"LOG-ENGINE_upper.txt", 900h, 2048}, {"Log-Engine_20261206_142007.txt", 1h, 2048}},
         0,
         {}},
        {"over budget by files that are no copies: nothing to delete",
         {{"Log-Engine-old.txt", 900h, 3072}, {"Log-Engine_20261206_142007.txt", 1h, 512}},
         2,
         {"Log-Engine-old.txt"}},
        {"within budget: nothing goes",
         {{"log-engine_lower.txt", 900h, 5000}, {"Log-Engine_20261206_142007.txt", 1h, 2048}},
         2,
         {"log-engine_lower.txt", "Log-Engine_20261206_142007.txt"}},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        for (const auto& file : c.files) {
            writeFile(folder.path() / file.name, std::string(file.kib * 1024, 'o'));
            fs::last_write_time(folder.path() / file.name, fs::file_time_type::clock::now() - file.age);
        }
        // Works on the folder alone; no EventLog is needed.
        purgeOldestLog(folder.path(), c.maxSizeLogs);
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            left.push_back(entry.path().filename().string());
        std::vector<std::string> expected(c.kept.begin(), c.kept.end());
        // Directory order is unspecified, so both lists are sorted before comparing.
        std::sort(left.begin(), left.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(left, expected) << c.what;
    }
}

TEST_F(EventLogTest, WithinBudgetNothingIsDeleted) {
    writeFile(folder.path() / "Log-Engine_20200101_000000.txt", "old");
    // Rotated at once: a copy just over 2 MiB plus the 3-byte old one stays within a budget of 2.
    writeFile(logFile(), std::string(2097280, '.'));
    log.setMaxSizeLogs(2);
    open();
    log.writeLog(LogKind::LOG, "rotate");
    EXPECT_TRUE(fs::exists(folder.path() / "Log-Engine_20200101_000000.txt"));
}

TEST_F(EventLogTest, OpeningWhereNoFolderCanBeMadeOrOnAPipeFails) {
    writeFile(folder.path() / "file", "a file where a folder should be");
    // A regular file stands where the folder must be made.
    EXPECT_THROW(log.open(folder.path() / "file/Logs"), LogWriteError);
    // A pipe's reader may go at any time, and a write then raises SIGPIPE: never a log file.
    ASSERT_EQ(::mkfifo(logFile().c_str(), 0600), 0);
    // With O_NONBLOCK, opening a FIFO for reading succeeds without a writer, so the pipe gets a
    // reader.
    const int reader = ::open(logFile().c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_THROW(log.open(folder.path()), LogWriteError);
    ::close(reader);
    EXPECT_THROW(log.open(folder.path()), LogWriteError) << "nor waited on without a reader";
}

TEST_F(EventLogTest, TheFolderAndFilesItMakesAreItsOwnersAloneWhateverTheUmask) {
    const auto modeOf = [](const fs::path& path) {
        struct stat status {};
        ::stat(path.c_str(), &status);
        return status.st_mode & 07777;
    };
    struct Case {
        mode_t umask;
        bool finalSlash; // as a folder value of the settings ends
    };
    const Case cases[] = {{0, true}, {022, true}, {077, true}, {022, false}};
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "umask " << std::oct << c.umask << (c.finalSlash ? " Logs/" : " Logs"));
        const fs::path logs = folder.path() / ("case" + std::to_string(++number)) / "Logs";
        // umask is process-wide, so the old one is put back right after the case.
        const mode_t before = ::umask(c.umask);
        EventLog masked{clock, state, [] { return false; }};
        masked.setMaxSizeLogs(10);
        // logs / "" gives the same path with a trailing separator.
        masked.open(c.finalSlash ? logs / "" : logs);
        // 2100000 bytes passes the default 2097280-byte limit, so this line ends in a rotation.
        masked.writeLog(LogKind::LOG, std::string(2100000, 'x')); // over 2 MB: rotated, and a new file begun
        masked.writeLog(LogKind::LOG, "after the rotation");
        masked.close();
        ::umask(before);
        // The folder it makes is 0700 and each file 0600, even under umask 0.
        EXPECT_EQ(modeOf(logs), 0700u);
        std::size_t files = 0;
        for (const auto& entry : fs::directory_iterator(logs)) {
            EXPECT_EQ(modeOf(entry.path()), 0600u) << entry.path();
            ++files;
        }
        EXPECT_EQ(files, 2u) << "the current file and its rotated copy";
    }
    // A folder that is there already keeps the mode its owner gave it.
    const fs::path shared = folder.path() / "shared";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 0750);
    log.open(shared);
    EXPECT_EQ(modeOf(shared), 0750u);
}

TEST_F(EventLogTest, ControlCharactersAreEscapedSoOneCallIsOneLine) {
    struct Case {
        std::string text;
        std::string written;
    };
    // CR and LF become \r and \n, so text cannot start a forged line. NUL, ESC, BEL and DEL become
    // \x with two uppercase hex digits, and tab becomes \t. A backslash, markup and bytes above
    // 0x7F stay as they are. The explicit length 15 keeps the NUL and what follows it.
    const Case cases[] = {
        {"6.6.6.6\r\n13 Dec 2026 02:00:00 > LOG: forged", "6.6.6.6\\r\\n13 Dec 2026 02:00:00 > LOG: forged"},
        {std::string("nul\0esc\x1b[2Jbel\a", 15), "nul\\x00esc\\x1B[2Jbel\\x07"},
        {"tab\tdel\x7f", "tab\\tdel\\x7F"},
        {"lone\nbreak\r", "lone\\nbreak\\r"},
        {"plain \xe9t\xe9 \\ <b>", "plain \xe9t\xe9 \\ <b>"},
    };
    open();
    std::string expected;
    for (const auto& c : cases) {
        log.writeLog(LogKind::LOG, c.text);
        log.writeThreadLine(c.text);
        const std::string date = localeDateTimeText(clock.now());
        // end()[-2] is the LOG line, and back() the THR line written just after it.
        EXPECT_EQ(state.memoLines().end()[-2], date + " > LOG: " + c.written);
        EXPECT_EQ(state.memoLines().back(), date + " > THR: " + c.written);
        expected += date + " > LOG: " + c.written + "\r\n" + date + " > THR: " + c.written + "\r\n";
    }
    EXPECT_EQ(readFile(logFile()), expected);
}

TEST_F(EventLogTest, HandedOverLinesAreFollowedByTheRotationTest) {
    // Ten bytes short of the limit: the thread line alone takes it over, so it too runs the
    // rotation test.
    writeFile(logFile(), std::string(2097280 - 10, '.'));
    open();
    log.writeThreadLine("Session started");
    EXPECT_TRUE(fs::exists(folder.path() / "Log-Engine_20261206_142007.txt"));
    EXPECT_EQ(fs::file_size(logFile()), 0u);
}

// The log file stops taking lines (a full disk stands in: a file size limit, so no privileges
// are needed) and takes them again later.
class LogWriteFailureTest : public EventLogTest {
protected:
    LogWriteFailureTest() {
        // With SIGXFSZ ignored, a write beyond the limit fails with an error instead of ending the
        // process. The original limit is saved here and put back by the destructor.
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &original);
    }
    ~LogWriteFailureTest() override { ::setrlimit(RLIMIT_FSIZE, &original); }
    // Only the soft limit changes; the hard limit stays as it was.
    void limitFileSize(std::size_t bytes) {
        rlimit limit = original;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::size_t count(const std::string& text, const std::string& part) const {
        std::size_t found = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++found;
        return found;
    }
    std::size_t memoCount(const std::string& part) const {
        return static_cast<std::size_t>(
            std::count_if(state.memoLines().begin(), state.memoLines().end(),
                          [&](const auto& line) { return line.find(part) != std::string::npos; }));
    }

    rlimit original{};
};

TEST_F(LogWriteFailureTest, AFullFileIsReportedOnceAndWrittenAgainWholeOnceItTakesLines) {
    open();
    log.writeLog(LogKind::LOG, "before");
    // Room for "fits" and ten bytes more, so the next line can be written only in part.
    limitFileSize(fs::file_size(logFile()) + lineSize("fits") + 10);
    EXPECT_NO_THROW(log.writeLog(LogKind::LOG, "fits"));
    for (int i = 1; i <= 5; ++i)
        EXPECT_NO_THROW(log.writeLog(LogKind::LOG, "held " + std::to_string(i)));
    EXPECT_NO_THROW(log.writeThreadLine("held thread line"));

    const std::string date = localeDateTimeText(clock.now());
    EXPECT_EQ(readFile(logFile()), date + " > LOG: before\r\n" + date + " > LOG: fits\r\n")
        << "the part of a line that went out is cut off again";
    EXPECT_EQ(memoCount("ERR: Cannot write to \"" + logFile().string() + "\": File too large"), 1u);
    EXPECT_EQ(memoCount("held "), 6u) << "the memo shows every line at once";
    EXPECT_EQ(log.heldLines(), 7u) << "six lines and the report";

    // The limit is lifted; the next write first puts out the held lines in their order, then
    // "after".
    limitFileSize(RLIM_INFINITY);
    log.writeLog(LogKind::LOG, "after");
    const std::string text = readFile(logFile());
    std::string expected =
        date + " > LOG: before\r\n" + date + " > LOG: fits\r\n" + date + " > LOG: held 1\r\n";
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    EXPECT_EQ(count(text, "ERR: Cannot write to"), 1u);
    for (const char* line : {"held 5\r\n", "THR: held thread line\r\n", "LOG: after\r\n",
                             "LOG: The log file is written again\r\n"})
        EXPECT_EQ(count(text, line), 1u) << line;
    EXPECT_LT(text.find("held 5"), text.find("LOG: after"));
    // The 11 lines are before, fits, the report, five held lines, the thread line, after and the
    // notice.
    EXPECT_EQ(count(text, "\r\n"), 11u) << "every line whole";
    EXPECT_EQ(log.heldLines(), 0u);

    // A second episode is reported again.
    limitFileSize(fs::file_size(logFile()));
    log.writeLog(LogKind::LOG, "refused again");
    EXPECT_EQ(memoCount("ERR: Cannot write to"), 2u);
}

TEST_F(LogWriteFailureTest, ABrokenDeviceKeepsABoundedNumberOfLines) {
    // /dev/full refuses every write with no space left.
    fs::create_symlink("/dev/full", logFile());
    open();
    const std::string text(1000, 'x');
    EXPECT_NO_THROW(log.writeLog(LogKind::LOG, text));
    EXPECT_EQ(memoCount("ERR: Cannot write to \"" + logFile().string() + "\": No space left on device"), 1u);
    for (int i = 0; i < 3000; ++i)
        EXPECT_NO_THROW(log.writeLog(LogKind::LOG, text));
    EXPECT_EQ(memoCount("ERR: "), 0u) << "reported once, not once a line";
    EXPECT_LE(log.heldLines() * lineSize(text), LogFile::maxHeldBytes + lineSize(text));
    EXPECT_GT(log.heldLines(), 500u);
    // The memo keeps taking lines and stays full at its own limit.
    EXPECT_EQ(state.memoLines().size(), MainWindowState::maxMemoLines);

    // The link is mended: within a second the file is opened anew and takes the lines.
    fs::remove(logFile());
    // A real file replaces the link; advancing the clock lets the log try the file again.
    writeFile(logFile(), "");
    clock.advance(1s);
    log.writeLog(LogKind::LOG, "mended");
    EXPECT_EQ(log.heldLines(), 0u);
    const std::string written = readFile(logFile());
    // 3001 lines, the report and "mended" waited; those in the file now and those dropped make them all.
    const std::size_t heldLinesWritten = count(written, "\r\n") - 1;
    EXPECT_TRUE(written.ends_with(
        "LOG: mended\r\n" + localeDateTimeText(clock.now()) + " > LOG: The log file is written again; " +
        std::to_string(3003 - heldLinesWritten) + " lines held meanwhile were dropped\r\n"))
        << written.substr(written.size() - 300);
}

TEST_F(EventLogTest, AFloodKeepsTheFolderWithinBudgetAndPurgesOlderCopiesBeforeTheBanner) {
    // Four copies from an earlier run, a megabyte each, older than anything written now.
    for (int day = 1; day <= 4; ++day) {
        const fs::path copy = folder.path() / ("Log-Engine_2026110" + std::to_string(day) + "_120000.txt");
        writeFile(copy, std::string(1048576, 'o'));
        // Ages of 99 down to 96 hours, so day 1 is the oldest.
        fs::last_write_time(copy, fs::file_time_type::clock::now() - std::chrono::hours(100 - day));
    }
    const auto olderCopiesLeft = [&] {
        int left = 0;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            left += entry.path().filename().string().starts_with("Log-Engine_2026110");
        return left;
    };
    const auto bannerKept = [&] {
        for (const auto& entry : fs::directory_iterator(folder.path()))
            if (readFile(entry.path()).find("LOG: Application started") != std::string::npos)
                return true;
        return false;
    };
    const auto copiesSize = [&] {
        std::uintmax_t total = 0;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            if (entry.path().filename() != logFileName)
                total += entry.file_size();
        return total;
    };
    // Six MiB, against four already used by the older copies, so the flood soon has to purge them.
    const long budget = 6;
    log.setMaxSizeLogs(budget);
    open();
    // The banner line the test looks for, in whichever file holds it.
    log.writeLog(LogKind::LOG, "Application started");
    const std::string request(100, 'r');
    // At most 40 simulated seconds, stopping as soon as no older copy is left.
    for (int step = 0; step < 40 && olderCopiesLeft() > 0; ++step) {
        // About half a megabyte of handed-over lines a second.
        for (int i = 0; i < 4000; ++i)
            log.writeThreadLine(request);
        clock.advance(1s);
        // Integer division: after each second, the copies in whole MiB never exceed the budget.
        EXPECT_LE(copiesSize() / 1048576, static_cast<std::uintmax_t>(budget)) << "step " << step;
        // The live file never holds more than the rotation size plus one second's lines.
        EXPECT_LT(fs::file_size(logFile()), 2097280u + 4000 * lineSize(request)) << "step " << step;
        if (olderCopiesLeft() > 0) {
            // Purging goes oldest first, so while an older copy is left, the banner's newer copy
            // must still exist.
            EXPECT_TRUE(bannerKept()) << "the banner's copy went before an older one, step " << step;
        }
    }
    EXPECT_EQ(olderCopiesLeft(), 0) << "the flood did reach the older copies";
}

TEST(RotatedLogs, OrderByTwoSecondTimeThenSizeThenName) {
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

    // a, b and c share one two-second slot, so the two 5-byte files come before the 9-byte one,
    // and b comes before c by name although b is a second newer. z's later slot puts it last, and
    // its lowercase name still makes it a copy.
    const std::vector<fs::path> expectedOrder = {folder / "Log-Engine_b.txt", folder / "Log-Engine_c.txt",
                                                 folder / "Log-Engine_a.txt", folder / "log-engine_z.txt"};
    EXPECT_EQ(rotatedLogsOldestFirst(folder.path()), expectedOrder) << "the live file is not a rotated copy";
}

TEST(DosPackedDateTime, PacksLocalFieldsWithTwoSecondResolution) {
    const auto wall = at(2026, 12, 6, 14, 20, 7);
    const auto fileTime = std::chrono::file_clock::from_sys(wall);
    // DOS date and time layout: years since 1980 in bits 25–31, month in 21–24, day in 16–20, hour
    // in 11–15, minute in 5–10 and halved seconds in 0–4, so 7 seconds packs as 3.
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
