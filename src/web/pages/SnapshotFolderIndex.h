#pragma once

#include "FolderReading.h"
#include "FolderWatch.h"
#include "SnapshotNameSet.h"
#include "base/FailureReport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <thread>
#include <utility>

namespace sentrovel {

// How the index lists its folder.
struct FolderListing {
    // How long a read waits for a listing under way before it answers from the names known
    // until then (none before the first listing ends, the former ones when listing again).
    std::chrono::milliseconds readWait{100};
    // Called on the listing thread after every batch of entries read, the last (short) one
    // included; tests hold a listing back with it.
    std::function<void()> batchRead;
    // A folder whose own size (its entries' blocks: about 30 bytes a name) reaches this is read
    // in two halves at once where the file system allows it (see folderMiddle).
    std::uint64_t halvesFrom = std::uint64_t(1) << 20;
};

// The sorted names of one snapshot folder, kept current by change notices: a
// background thread applies them as they come, and every read applies the ones
// still queued first, so a file finished before the read is seen. Every read
// also looks at the folder's modification time (one stat): when it moved and no
// notice came, changes came without one (a network mount written by another
// machine) and the folder is listed again. It is listed again too when notices
// were lost and when the path starts naming another folder. Listings run on the
// background thread without holding the names, so a click never waits out the
// listing of a year of pictures: it waits at most `readWait`, then is answered from
// what is known.
class SnapshotFolderIndex {
public:
    // How long a moved time waits for the notice of the change that moved it.
    static constexpr std::chrono::milliseconds noticeGrace{50};
    // Entries read between two looks at whether the index is ending.
    static constexpr std::size_t listingBatch = 4096;

    // Lists the folder in the background at once. The background thread's failures go to `report`.
    explicit SnapshotFolderIndex(std::filesystem::path folder,
                                 std::unique_ptr<FolderNotices> notices = std::make_unique<FolderWatch>(),
                                 ErrorReport report = {}, FolderListing listing = {});
    ~SnapshotFolderIndex();
    SnapshotFolderIndex(const SnapshotFolderIndex&) = delete;
    SnapshotFolderIndex& operator=(const SnapshotFolderIndex&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

    // Calls f with the names as they are now (as far as a listing under way allows) and returns
    // what it returns.
    template <class F> auto read(F&& f) {
        std::unique_lock lock(mutex_);
        bringUpToDate(lock);
        return std::forward<F>(f)(std::as_const(names_));
    }

    // How many times the folder has been listed to the end (the first listing included).
    std::size_t listingCount();

private:
    // What one stat tells of the folder: which folder the path names, and when its entries last changed.
    struct FolderState {
        dev_t device = 0;
        ino_t inode = 0;
        timespec modified{};

        bool sameFolder(const FolderState& other) const {
            return device == other.device && inode == other.inode;
        }
        bool sameTime(const FolderState& other) const {
            return modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
        }
    };
    FolderState currentState() const;

    bool listingPending() const { return listingWanted_ || listingRunning_; }
    void bringUpToDate(std::unique_lock<std::mutex>& lock);
    // Applies the queued notices, or asks for a listing when they cannot tell the changes.
    void refreshLocked();
    // Drains the queued notices into drained until the folder's time holds still
    // across a drain; returns that state.
    FolderState drainUntilSettled(FolderNotices::Drained& drained);
    // Whether a notice is queued within noticeGrace.
    bool noticeArrives() const;
    void askForListing();
    // On the background thread: lists the folder without holding the names.
    void list(std::unique_lock<std::mutex>& lock);
    // None when the index ends meanwhile.
    std::optional<SnapshotNameSet> listFolder();
    // The second half of a folder read in two: read on a thread of its own while the listing
    // thread reads the first, or after it when no thread can be had.
    class SecondHalf {
    public:
        // Starts reading the folder of `index` from `middle` on.
        SecondHalf(const SnapshotFolderIndex& index, ReadPosition middle);
        ~SecondHalf();
        SecondHalf(const SecondHalf&) = delete;
        SecondHalf& operator=(const SecondHalf&) = delete;
        // Its names, once all are read; throws what reading them threw.
        SnapshotNameSet::Loader finish();

    private:
        void read();

        const SnapshotFolderIndex& index_;
        const ReadPosition middle_;
        SnapshotNameSet::Loader loader_;
        std::exception_ptr failure_;
        std::atomic<bool> abandoned_{false}; // the first half failed: no one waits for these names
        std::thread thread_;
    };
    void watchLoop();

    const std::filesystem::path folder_;
    const FolderListing listing_;
    std::mutex mutex_;
    std::condition_variable listed_; // a listing ended
    SnapshotNameSet names_;
    std::unique_ptr<FolderNotices> notices_;
    ErrorReport report_;
    bool listingWanted_ = true;
    bool listingRunning_ = false;
    FolderState seen_; // as the folder was when the names were last brought up to date
    std::size_t listings_ = 0;
    std::atomic<bool> ending_{false};
    int wakeFd_ = -1; // wakes the background thread: a listing is wanted, or the index ends
    std::thread watcher_;
};

} // namespace sentrovel
