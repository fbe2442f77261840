/*
 * Exercises SnapshotFolderIndex, which lists one folder to learn its snapshot names, then follows
 * changes to them, and lets callers look at the names through read. The helpers newest and count
 * wrap read. listingCount gives the number of completed listings, and tests use it to tell a
 * change taken from notices from one found by listing again. The cases are: pictures written just
 * before a read, renames and removals, changes made while a read holds the index, concurrent
 * readers, an overflowing notice queue, a folder replaced or created later, clicks during a held
 * listing, and notices that never come. Where notices never come, each change waits for the
 * folder's modification time to move first.
 */
#include "web/pages/SnapshotFolderIndex.h"

#include "SnapshotFixture.h"
#include "support/WaitFor.h"
#include "web/pages/NavigateSnapshot.h"

#include <atomic>
#include <condition_variable>
#include <cstdio> // renameat2
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;

// Returns the site's newest name, or nullopt when the site has none.
std::optional<std::string> newest(SnapshotFolderIndex& index, int site = 1) {
    return index.read([site](const SnapshotNameSet& names) { return names.last(site); });
}

std::size_t count(SnapshotFolderIndex& index) {
    return index.read([](const SnapshotNameSet& names) { return names.size(); });
}

// Eight pictures are written, at seconds 10 to 59 in steps of 7, and each is expected on the very
// next read. The listing count stays at one, so none of them needed a new listing.
TEST(SnapshotFolderIndex, SeesAPictureFinishedJustBeforeTheRead) {
    test::TempFolder folder;
    const auto indexOwner = test::wholeIndex(folder.path());
    SnapshotFolderIndex& index = *indexOwner;
    EXPECT_EQ(newest(index), std::nullopt);
    for (int second = 10; second < 60; second += 7) {
        const std::string stamp = "20260704_1200" + std::to_string(second);
        test::addSnapshot(folder.path(), 1, stamp);
        EXPECT_EQ(newest(index), "snapshot_1_" + stamp + ".jpg");
    }
    EXPECT_EQ(index.listingCount(), 1u);
}

TEST(SnapshotFolderIndex, AFolderReadInTwoHalvesIsListedWhole) {
    test::TempFolder folder;
    constexpr int pictures = 5000;
    // Converts seconds since midnight to a stamp: picture 4999 is 01:23:19, giving
    // 20260704_012319.
    const auto stampOf = [](int picture) {
        char stamp[16];
        std::snprintf(stamp, sizeof stamp, "20260704_%02d%02d%02d", picture / 3600, picture / 60 % 60,
                      picture % 60);
        return std::string(stamp);
    };
    // Pictures go to sites 1 to 4 in turn, so pictures 4996 to 4999 are the newest of sites 1 to
    // 4. That is why the check below uses pictures - 5 + site.
    for (int picture = 0; picture < pictures; ++picture)
        test::addSnapshot(folder.path(), 1 + picture % 4, stampOf(picture));
    SnapshotFolderIndex index(folder.path(), std::make_unique<FolderWatch>(), {}, test::wholeListing);
    EXPECT_EQ(count(index), std::size_t(pictures));
    for (int site = 1; site <= 4; ++site)
        EXPECT_EQ(newest(index, site),
                  "snapshot_" + std::to_string(site) + "_" + stampOf(pictures - 5 + site) + ".jpg");
}

TEST(SnapshotFolderIndex, FollowsRenamesAndRemovals) {
    test::TempFolder folder;
    test::addSnapshot(folder.path(), 1, "20260704_120000");
    const auto indexOwner = test::wholeIndex(folder.path());
    SnapshotFolderIndex& index = *indexOwner;
    EXPECT_EQ(newest(index), "snapshot_1_20260704_120000.jpg");

    // Written under a temporary name, then renamed into place.
    test::addEntry(folder.path(), "partial.tmp");
    // A rename into place must count as a new picture, even though the file was created under
    // another name.
    fs::rename(folder / "partial.tmp", folder / "snapshot_1_20260704_120500.jpg");
    EXPECT_EQ(newest(index), "snapshot_1_20260704_120500.jpg");

    // Renaming across sites moves the picture from site 1 to site 2, so site 1's newest falls back
    // to 12:00.
    fs::rename(folder / "snapshot_1_20260704_120500.jpg", folder / "snapshot_2_20260704_120500.jpg");
    EXPECT_EQ(newest(index), "snapshot_1_20260704_120000.jpg");
    EXPECT_EQ(newest(index, 2), "snapshot_2_20260704_120500.jpg");

    fs::remove(folder / "snapshot_1_20260704_120000.jpg");
    // Site 1 has no newest once its only picture is removed. A single listing in all shows that
    // every change was taken from notices.
    EXPECT_EQ(newest(index), std::nullopt);
    EXPECT_EQ(index.listingCount(), 1u);
}

TEST(SnapshotFolderIndex, ChangesOfOneBatchApplyInOrder) {
    test::TempFolder folder;
    test::addSnapshot(folder.path(), 1, "20260704_100000");
    const auto indexOwner = test::wholeIndex(folder.path());
    SnapshotFolderIndex& index = *indexOwner;
    EXPECT_EQ(count(index), 1u);
    // Every change is made while this read holds the index, so they arrive together. The expected
    // end needs them applied in order: the removed and re-added 10:00 stays, while the added and
    // removed 11:00 and the odd entry are gone.
    index.read([&](const SnapshotNameSet&) {
        fs::remove(folder / "snapshot_1_20260704_100000.jpg");
        test::addSnapshot(folder.path(), 1, "20260704_100000");
        test::addSnapshot(folder.path(), 1, "20260704_110000");
        fs::remove(folder / "snapshot_1_20260704_110000.jpg");
        test::addEntry(folder.path(), "snapshot_1_odd");
        fs::remove(folder / "snapshot_1_odd");
        return 0;
    });
    EXPECT_EQ(newest(index), "snapshot_1_20260704_100000.jpg");
    EXPECT_EQ(count(index), 1u);
}

TEST(SnapshotFolderIndex, ClicksOnSeveralThreadsNeverSeeTheNewestGoBack) {
    test::TempFolder folder;
    const auto indexOwner = test::wholeIndex(folder.path());
    SnapshotFolderIndex& index = *indexOwner;
    std::atomic<bool> writing{true};
    std::atomic<int> regressions{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            std::string seen;
            while (writing) {
                // Stamps sort in time order as text, and the empty text of an empty folder sorts
                // first. So a value smaller than the last one seen means the newest went back.
                const std::string now = newest(index).value_or("");
                if (now < seen)
                    ++regressions;
                seen = now;
            }
        });
    for (int second = 0; second < 300; ++second) {
        char stamp[16];
        std::snprintf(stamp, sizeof stamp, "20260704_12%02d%02d", second / 60, second % 60);
        test::addSnapshot(folder.path(), 1, stamp);
        EXPECT_EQ(newest(index), "snapshot_1_" + std::string(stamp) + ".jpg");
    }
    writing = false;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(regressions, 0);
    EXPECT_EQ(count(index), 300u);
}

TEST(SnapshotFolderIndex, ListsAgainWhenNotificationsWereLost) {
    test::TempFolder folder;
    const auto indexOwner = test::wholeIndex(folder.path());
    SnapshotFolderIndex& index = *indexOwner;
    EXPECT_EQ(count(index), 0u);
    // Held busy while more changes happen than the kernel queues (16384 by
    // default), so the queue overflows and the changes can only be listed.
    std::size_t queueLimit = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queueLimit;
    if (queueLimit > 200000)
        GTEST_SKIP() << "the kernel queues " << queueLimit << " events; too many files to make";
    // 500 more files than the queue holds make it overflow, because the read below keeps the index
    // busy while all of them are written.
    const std::size_t files = queueLimit + 500;
    index.read([&](const SnapshotNameSet&) {
        for (std::size_t i = 0; i < files; ++i) {
            char stamp[16];
            // The four digits after 2026 run 0101, 0102 and so on as i passes each 100000, and the
            // last six digits are i modulo 100000. So names never repeat: i = 16883 gives
            // 20260101_016883, and i = 100000 gives 20260102_000000.
            std::snprintf(stamp, sizeof stamp, "2026%04zu_%06zu", 101 + i / 100000 % 12, i % 100000);
            test::addSnapshot(folder.path(), 3, stamp);
        }
        return 0;
    });
    EXPECT_EQ(count(index), files);
    // Two listings are expected: the first one and one more after the overflow.
    EXPECT_EQ(index.listingCount(), 2u);
}

TEST(SnapshotFolderIndex, FollowsTheFolderPathWhenTheFolderIsReplaced) {
    test::TempFolder root;
    const fs::path snaps = root / "Snaps";
    fs::create_directories(snaps);
    test::addSnapshot(snaps, 1, "20260704_100000");
    const auto indexOwner = test::wholeIndex(snaps);
    SnapshotFolderIndex& index = *indexOwner;
    EXPECT_EQ(newest(index), "snapshot_1_20260704_100000.jpg");

    // With the folder moved away nothing is at the path, and the index is expected to report no
    // pictures rather than the moved folder's.
    fs::rename(snaps, root / "Snaps.old");
    EXPECT_EQ(newest(index), std::nullopt) << "no folder, no pictures";

    fs::create_directories(snaps);
    test::addSnapshot(snaps, 1, "20260704_110000");
    EXPECT_EQ(newest(index), "snapshot_1_20260704_110000.jpg");
    test::addSnapshot(snaps, 1, "20260704_120000");
    // A picture added to the moved folder must not show, so the index is expected to follow the
    // path, not the folder it first opened.
    test::addSnapshot(root / "Snaps.old", 1, "20260704_130000");
    EXPECT_EQ(newest(index), "snapshot_1_20260704_120000.jpg") << "the old folder is no longer followed";
}

TEST(SnapshotFolderIndex, AFolderThatAppearsLaterIsListed) {
    test::TempFolder root;
    const fs::path snaps = root / "Later";
    // The index is made before its folder exists. It reports no pictures until the folder appears,
    // then lists it.
    const auto indexOwner = test::wholeIndex(snaps);
    SnapshotFolderIndex& index = *indexOwner;
    EXPECT_EQ(count(index), 0u);
    fs::create_directories(snaps);
    test::addSnapshot(snaps, 4, "20260704_100000");
    EXPECT_EQ(newest(index, 4), "snapshot_4_20260704_100000.jpg");
    test::addSnapshot(snaps, 4, "20260704_100100");
    EXPECT_EQ(newest(index, 4), "snapshot_4_20260704_100100.jpg");
}

// A listing held at its first batch until the test lets it go.
class HeldListing {
public:
    // Every batch read marks the listing held, wakes waitUntilHeld, then blocks until release.
    // readWait is passed through so each test picks how long a read waits for a listing.
    FolderListing listing(std::chrono::milliseconds readWait) {
        return {readWait, [this] {
                    std::unique_lock lock(mutex_);
                    held_ = true;
                    changed_.notify_all();
                    changed_.wait(lock, [this] { return released_; });
                }};
    }
    void waitUntilHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false, released_ = false;
};

TEST(SnapshotFolderIndex, AClickDuringTheFirstListingIsAnsweredFromWhatIsKnown) {
    test::TempFolder folder;
    test::addSnapshot(folder.path(), 1, "20260704_100000");
    HeldListing held;
    SnapshotFolderIndex index(folder.path(), std::make_unique<FolderWatch>(), {},
                              held.listing(std::chrono::milliseconds(10)));
    held.waitUntilHeld();
    const ManualClock clock{test::localTime(2026, 7, 4, 13, 0)};
    // Nothing is known yet: the live picture, without waiting for the listing.
    EXPECT_EQ(navigateSnapshot(index, 1, SnapshotStep::StepPrevious, DisplayMode::Snaps, "now", clock),
              "now");
    EXPECT_EQ(index.listingCount(), 0u);
    held.release();
    EXPECT_TRUE(test::waitFor([&] { return index.listingCount() == 1; }));
    EXPECT_EQ(navigateSnapshot(index, 1, SnapshotStep::StepPrevious, DisplayMode::Snaps, "now", clock),
              "20260704_100000");
}

TEST(SnapshotFolderIndex, AClickDuringAListingAgainIsAnsweredFromTheNamesBefore) {
    test::TempFolder root;
    const fs::path snaps = root / "Snaps";
    fs::create_directories(snaps);
    test::addSnapshot(snaps, 1, "20260704_100000");
    HeldListing held;
    std::atomic<bool> holding{false}; // the first listing goes through; the next one is held
    FolderListing listing = held.listing(std::chrono::milliseconds(10));
    // The held batch read runs only once holding is set, so the first listing goes through and the
    // one after the swap blocks.
    SnapshotFolderIndex index(snaps, std::make_unique<FolderWatch>(), {}, {listing.readWait, [&] {
                                                                               if (holding)
                                                                                   listing.batchRead();
                                                                           }});
    EXPECT_TRUE(test::waitFor([&] { return index.listingCount() == 1; }));
    EXPECT_EQ(newest(index), "snapshot_1_20260704_100000.jpg");

    holding = true;
    // Another folder under the path: listed again, and held. The two folders swap in one
    // step: a moment with no folder there would be listed as empty on its own.
    const fs::path other = root / "Snaps.new";
    fs::create_directories(other);
    test::addSnapshot(other, 1, "20260704_110000");
    // RENAME_EXCHANGE swaps both folders in one step, so the path never lacks a folder, which
    // would be listed as empty.
    ASSERT_EQ(renameat2(AT_FDCWD, other.c_str(), AT_FDCWD, snaps.c_str(), RENAME_EXCHANGE), 0);
    // While the new listing is under way or held, reads keep answering from the first listing's
    // names.
    EXPECT_EQ(newest(index), "snapshot_1_20260704_100000.jpg") << "the names known before";
    held.waitUntilHeld();
    EXPECT_EQ(newest(index), "snapshot_1_20260704_100000.jpg");
    held.release();
    EXPECT_TRUE(test::waitFor([&] { return index.listingCount() == 2; }));
    EXPECT_EQ(newest(index), "snapshot_1_20260704_110000.jpg");
}

// Notices that never come: a watch the system accepts on a network mount, where
// another machine writes the pictures, or no watch at all.
class NoticesThatNeverCome final : public FolderNotices {
public:
    // watchAccepted chooses between a watch that is accepted but never reports and a refused
    // watch. drain returns nothing, and -1 leaves no descriptor to wait on.
    explicit NoticesThatNeverCome(bool watchAccepted) : watchAccepted_(watchAccepted) {}
    bool watch(const std::filesystem::path&) override { return watchAccepted_; }
    Drained drain() override { return {}; }
    int descriptor() const override { return -1; }

private:
    bool watchAccepted_;
};

// Changes within one tick of the file system's clock share a modification time; a
// remote writer's pictures come seconds apart. Waits for the tick of the folder's last change to pass.
void waitForTheNextTick(const fs::path& folder) {
    // The folder's last modification time is compared with the coarse real-time clock. The wait
    // ends once the clock is strictly past it, so the next change gives the folder a later time.
    struct stat status {};
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    const auto after = [&](const timespec& now) {
        return now.tv_sec > status.st_mtim.tv_sec ||
               (now.tv_sec == status.st_mtim.tv_sec && now.tv_nsec > status.st_mtim.tv_nsec);
    };
    EXPECT_TRUE(test::waitFor([&] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        return after(now);
    }));
}

// Real notices, with a picture written at the moment a listing takes the notices that came before it.
class PictureWrittenAtTheFirstDrain final : public FolderNotices {
public:
    explicit PictureWrittenAtTheFirstDrain(fs::path folder) : folder_(std::move(folder)) {}
    bool watch(const std::filesystem::path& folder) override { return watch_.watch(folder); }
    Drained drain() override {
        // Only the first drain writes a picture, and it waits for the tick first so the new
        // picture moves the folder's time.
        if (!written_) {
            written_ = true;
            waitForTheNextTick(folder_); // the picture moves the folder's time
            test::addSnapshot(folder_, 1, "20260704_110000");
        }
        return watch_.drain();
    }
    int descriptor() const override { return watch_.descriptor(); }

private:
    FolderWatch watch_;
    fs::path folder_;
    bool written_ = false;
};

TEST(SnapshotFolderIndex, APictureWrittenAsAListingBeginsIsNotTakenForAChangeWithoutANotice) {
    test::TempFolder folder;
    test::addSnapshot(folder.path(), 1, "20260704_100000");
    const auto indexOwner =
        test::wholeIndex(folder.path(), std::make_unique<PictureWrittenAtTheFirstDrain>(folder.path()));
    SnapshotFolderIndex& index = *indexOwner;
    // The picture written during the first drain is expected among the names. The repeated read
    // and the single listing show that the folder's changed time caused no new listing.
    EXPECT_EQ(newest(index), "snapshot_1_20260704_110000.jpg");
    EXPECT_EQ(newest(index), "snapshot_1_20260704_110000.jpg");
    EXPECT_EQ(index.listingCount(), 1u) << "the picture is in the listing and in the time it was taken at";
}

class ChangesWithoutNotices : public ::testing::TestWithParam<bool> {};

// Each change made after the wait must be found by the very next step. That makes five listings:
// the first, two additions, a removal and a rename.
TEST_P(ChangesWithoutNotices, AreFoundByTheNextStep) {
    test::TempFolder folder;
    test::addSnapshot(folder.path(), 1, "20260704_100000");
    const auto indexOwner =
        test::wholeIndex(folder.path(), std::make_unique<NoticesThatNeverCome>(GetParam()));
    SnapshotFolderIndex& index = *indexOwner;
    const ManualClock clock{test::localTime(2026, 7, 4, 13, 0)};
    const auto previousFromLive = [&] {
        return navigateSnapshot(index, 1, SnapshotStep::StepPrevious, DisplayMode::Snaps, "now", clock);
    };
    EXPECT_EQ(previousFromLive(), "20260704_100000");
    EXPECT_EQ(previousFromLive(), "20260704_100000");
    EXPECT_EQ(index.listingCount(), 1u) << "an unchanged folder is not listed again";

    for (const char* stamp : {"20260704_110000", "20260704_120000"}) {
        waitForTheNextTick(folder.path());
        test::addSnapshot(folder.path(), 1, stamp);
        EXPECT_EQ(previousFromLive(), stamp);
    }
    waitForTheNextTick(folder.path());
    fs::remove(folder / "snapshot_1_20260704_120000.jpg");
    EXPECT_EQ(previousFromLive(), "20260704_110000");
    waitForTheNextTick(folder.path());
    fs::rename(folder / "snapshot_1_20260704_110000.jpg", folder / "snapshot_1_20260704_123000.jpg");
    EXPECT_EQ(previousFromLive(), "20260704_123000");
    EXPECT_EQ(index.listingCount(), 5u) << "listed once per change";
}

INSTANTIATE_TEST_SUITE_P(Notices, ChangesWithoutNotices, ::testing::Values(true, false),
                         [](const auto& info) {
                             // true names the accepted watch that never reports, and false names
                             // the refused watch.
                             return std::string(info.param ? "HeldBack" : "Unavailable");
                         });

} // namespace
} // namespace sentrovel
