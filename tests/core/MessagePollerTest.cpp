/*
 * Checks MessagePoller, which on each tick reads the files named Message-*.txt in a messages
 * folder, deletes them and acts on their Message line. Change[SiteN, Name] re-reads one site's
 * name from Monitor.ini into a SiteNameTable, and Exit makes tick return ExitRequested, though
 * only after every file of that tick has been handled. Entries that are not regular files are
 * skipped, and a file that cannot be read is reported once. SiteNameTable's lookup bounds are
 * checked at the end.
 */
#include "core/MessagePoller.h"

#include "base/RegularFile.h"
#include "core/SiteNameTable.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::writeFile;

class MessagePollerTest : public ::testing::Test {
protected:
    fs::path messages() const { return folder.path() / "Messages"; }
    void drop(const std::string& name, const std::string& content) { writeFile(messages() / name, content); }
    std::size_t filesLeft() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(messages()), fs::directory_iterator()));
    }

    TempFolder folder;
    SiteNameTable sites;
    // Declared after folder and sites, so both already exist when the poller is built from them.
    MessagePoller poller{messages(), folder.path(), sites};
};

TEST_F(MessagePollerTest, ChangeMessageReloadsThatSiteOnly) {
    writeFile(folder / "Monitor.ini", "[Site1]\nName=Gate\n[Site3]\nName=Yard\n");
    sites.reloadAll(folder.path());
    // Both names change in the file after the first load, so only the site named in the message
    // can show its new name; the key written as "message" in lower case is still accepted.
    writeFile(folder / "Monitor.ini", "[Site1]\nName=Gate 2\n[Site3]\nName=Back yard\n");
    drop("Message-1.txt", "Origin=monitor\r\nmessage=Change[Site3, Name]\r\n");
    EXPECT_EQ(poller.tick(), MessagePoller::Outcome::KeepRunning);
    EXPECT_EQ(sites.name(3), "Back yard");
    EXPECT_EQ(sites.name(1), "Gate") << "only the named site is re-read";
    EXPECT_EQ(filesLeft(), 0u);
}

TEST_F(MessagePollerTest, MessagesAreComparedExactly) {
    struct Case {
        const char* content;
        MessagePoller::Outcome outcome;
    };
    // Exit counts only as the exact value of the Message key: a different case, a trailing blank
    // or another key name keeps running, and when Message appears twice the first value is the one
    // used.
    const Case cases[] = {
        {"Message=Exit\n", MessagePoller::Outcome::ExitRequested},
        {"Message=exit\n", MessagePoller::Outcome::KeepRunning},
        {"Message=Exit \n", MessagePoller::Outcome::KeepRunning},
        {"Other=Exit\n", MessagePoller::Outcome::KeepRunning},
        {"Message=Nothing\nMessage=Exit\n", MessagePoller::Outcome::KeepRunning},
        {"", MessagePoller::Outcome::KeepRunning},
    };
    for (const auto& c : cases) {
        // The same file name is reused each round, which works because tick deletes the file
        // before the next round drops a new one.
        drop("Message-case.txt", c.content);
        EXPECT_EQ(poller.tick(), c.outcome) << c.content;
        EXPECT_EQ(filesLeft(), 0u);
    }
}

TEST_F(MessagePollerTest, AllFilesOfATickAreHandledBeforeExit) {
    writeFile(folder / "Monitor.ini", "[Site1]\nName=Porch\n");
    drop("Message-a.txt", "Message=Exit\n");
    drop("Message-b.txt", "Message=Change[Site1, Name]\n");
    drop("Other.txt", "Message=Exit\n");
    // Exit in one file does not cut the tick short: the Change in the other file is still applied,
    // and Other.txt does not match the name pattern, so it is neither read nor deleted.
    EXPECT_EQ(poller.tick(), MessagePoller::Outcome::ExitRequested);
    EXPECT_EQ(sites.name(1), "Porch");
    EXPECT_EQ(filesLeft(), 1u) << "files not named Message-*.txt are left alone";
}

TEST_F(MessagePollerTest, AnEntryThatIsNotARegularFileIsNeitherWaitedOnNorRead) {
    fs::create_directories(messages());
    // Opening a FIFO for reading waits for a writer: the poller must not.
    ASSERT_EQ(::mkfifo((messages() / "Message-fifo.txt").c_str(), 0600), 0);
    fs::create_directory(messages() / "Message-folder.txt");
    drop("Message-exit.txt", "Message=Exit\r\n");
    // Exit is still found past the FIFO and the folder, and both are left where they were.
    EXPECT_EQ(poller.tick(), MessagePoller::Outcome::ExitRequested);
    EXPECT_TRUE(fs::is_fifo(messages() / "Message-fifo.txt"));
    EXPECT_TRUE(fs::is_directory(messages() / "Message-folder.txt"));
    EXPECT_FALSE(fs::exists(messages() / "Message-exit.txt"));
}

TEST_F(MessagePollerTest, AFileThatCannotBeReadIsToldOnceAndHoldsUpNoOtherFile) {
    std::vector<std::string> problems;
    MessagePoller told{messages(), folder.path(), sites,
                       [&](const std::string& problem) { problems.push_back(problem); }};
    drop("Message-a-stuck.txt", "");
    // At maxSize + 1 bytes the file cannot be read as a message; it stays in the folder, is
    // reported on the first tick and is not reported again on the second.
    fs::resize_file(messages() / "Message-a-stuck.txt", RegularFile::maxSize + 1); // too large to be one
    drop("Message-b-exit.txt", "Message=Exit\r\n");
    EXPECT_EQ(told.tick(), MessagePoller::Outcome::ExitRequested);
    EXPECT_EQ(told.tick(), MessagePoller::Outcome::KeepRunning);
    ASSERT_EQ(problems.size(), 1u) << "met on every tick, told once";
    EXPECT_NE(problems[0].find("Message-a-stuck.txt"), std::string::npos) << problems[0];
    EXPECT_EQ(filesLeft(), 1u);

    // After a tick on which the file is absent the poller forgets it, so the same failure met
    // later is reported a second time.
    fs::remove(messages() / "Message-a-stuck.txt");
    EXPECT_EQ(told.tick(), MessagePoller::Outcome::KeepRunning);
    drop("Message-a-stuck.txt", "");
    fs::resize_file(messages() / "Message-a-stuck.txt", RegularFile::maxSize + 1);
    told.tick();
    EXPECT_EQ(problems.size(), 2u) << "a file that failed again after it had gone is told again";
}

TEST_F(MessagePollerTest, EmptyOrMissingFolderDoesNothing) {
    EXPECT_EQ(poller.tick(), MessagePoller::Outcome::KeepRunning);
    fs::create_directories(messages());
    EXPECT_EQ(poller.tick(), MessagePoller::Outcome::KeepRunning);
}

TEST_F(MessagePollerTest, StartDeletesOldMessagesUnread) {
    writeFile(folder / "Monitor.ini", "[Site2]\nName=New\n");
    drop("Message-old.txt", "Message=Change[Site2, Name]\n");
    // deleteMessageFiles is called without any poller and removes the files without acting on
    // them, so site 2 never gets its name.
    MessagePoller::deleteMessageFiles(messages());
    EXPECT_EQ(filesLeft(), 0u);
    EXPECT_EQ(sites.name(2), "");
}

TEST(SiteNameTable, EntryZeroAndOutOfRangeReadAsUnknown) {
    // Entries count from 1; entry 0, negative numbers and 5 (after setting only 4) all read as
    // "Unknown".
    SiteNameTable sites;
    sites.setName(4, "Garage");
    EXPECT_EQ(sites.name(0), "Unknown");
    EXPECT_EQ(sites.name(4), "Garage");
    EXPECT_EQ(sites.name(5), "Unknown");
    EXPECT_EQ(sites.name(-1), "Unknown");
}

} // namespace
} // namespace sentrovel
