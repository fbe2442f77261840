#pragma once

#include "FolderWatch.h"
#include "SnapshotNameSet.h"

#include <filesystem>
#include <mutex>
#include <sys/types.h>
#include <thread>
#include <utility>

namespace sentrovel {

// The sorted names of one snapshot folder, kept current by change
// notifications: a background thread applies them as they come, and every
// read applies the ones still queued first, so a file finished before the
// read is seen. The folder is listed again when notifications were lost, when
// the path starts naming another folder, and on every read when notifications
// are unavailable.
class SnapshotFolderIndex {
public:
    // Lists the folder in the background at once; a read arriving meanwhile waits for it.
    explicit SnapshotFolderIndex(std::filesystem::path folder);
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
    void refreshLocked();
    void listLocked();
    bool folderChangedLocked();
    void watchLoop();

    const std::filesystem::path folder_;
    std::mutex mutex_;
    SnapshotNameSet names_;
    FolderWatch watch_;
    bool listingNeeded_ = true;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::size_t listings_ = 0;
    int wakeFd_ = -1; // tells the background thread to end
    std::thread watcher_;
};

} // namespace sentrovel
