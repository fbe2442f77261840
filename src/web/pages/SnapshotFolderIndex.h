#pragma once

#include "FolderWatch.h"
#include "SnapshotNameSet.h"
#include "base/FailureReport.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <thread>
#include <utility>

namespace sentrovel {

// The sorted names of one snapshot folder, kept current by change notices: a
// background thread applies them as they come, and every read applies the ones
// still queued first, so a file finished before the read is seen. Every read
// also looks at the folder's modification time (one stat): when it moved and no
// notice came, changes came without one (a network mount written by another
// machine) and the folder is listed again. It is listed again too when notices
// were lost and when the path starts naming another folder.
class SnapshotFolderIndex {
public:
    // How long a moved time waits for the notice of the change that moved it.
    static constexpr std::chrono::milliseconds noticeGrace{50};

    // Lists the folder in the background at once; a read arriving meanwhile waits for it.
    // The background thread's failures go to `report`.
    explicit SnapshotFolderIndex(std::filesystem::path folder,
                                 std::unique_ptr<FolderNotices> notices = std::make_unique<FolderWatch>(),
                                 ErrorReport report = {});
    ~SnapshotFolderIndex();
    SnapshotFolderIndex(const SnapshotFolderIndex&) = delete;
    SnapshotFolderIndex& operator=(const SnapshotFolderIndex&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

    // Calls f with the names as they are now and returns what it returns.
    template <class F> auto read(F&& f) {
        std::lock_guard lock(mutex_);
        refreshLocked();
        return std::forward<F>(f)(std::as_const(names_));
    }

    // How many times the folder has been listed (the first listing included).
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

    void refreshLocked();
    // Drains the queued notices into drained until the folder's time holds still
    // across a drain; returns that state.
    FolderState drainUntilSettled(FolderNotices::Drained& drained);
    // Whether a notice is queued within noticeGrace.
    bool noticeArrives() const;
    void listLocked();
    void watchLoop();

    const std::filesystem::path folder_;
    std::mutex mutex_;
    SnapshotNameSet names_;
    std::unique_ptr<FolderNotices> notices_;
    ErrorReport report_;
    bool listed_ = false;
    FolderState seen_; // as the folder was when the names were last brought up to date
    std::size_t listings_ = 0;
    int wakeFd_ = -1; // tells the background thread to end
    std::thread watcher_;
};

} // namespace sentrovel
