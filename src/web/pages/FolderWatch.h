#pragma once

#include "SnapshotNameSet.h"

#include <filesystem>
#include <vector>

namespace sentrovel {

// Change notifications for the entries of one folder (inotify). Events are
// queued by the kernel as each change is made, so draining the queue gives
// every change finished before the drain began.
class FolderWatch {
public:
    FolderWatch();
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Watches folder instead of whatever was watched; false when notifications
    // are unavailable for it (no inotify, no folder, no watch left).
    bool watch(const std::filesystem::path& folder);
    void stop();
    bool active() const { return watch_ >= 0; }

    struct Drained {
        std::vector<NameChange> changes;
        // The queue overflowed or the folder itself went away: changes were lost.
        bool lost = false;
    };
    // Reads every queued event without waiting.
    Drained drain();

    // Readable when events are queued; -1 when notifications are unavailable.
    int descriptor() const { return fd_; }

private:
    int fd_ = -1;
    int watch_ = -1;
};

} // namespace sentrovel
