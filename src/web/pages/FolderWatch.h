#pragma once

#include "FolderNotices.h"

#include <filesystem>

namespace sentrovel {

// Change notifications for the entries of one folder (inotify). Events are
// queued by the kernel as each change is made, so draining the queue gives
// every change finished before the drain began. A folder on a network mount
// gets none for the changes another machine makes.
class FolderWatch final : public FolderNotices {
public:
    FolderWatch();
    ~FolderWatch() override;
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // False when notifications are unavailable for the folder (no inotify, no
    // folder, no watch left).
    bool watch(const std::filesystem::path& folder) override;
    void stop();

    Drained drain() override;
    int descriptor() const override { return fd_; }

private:
    int fd_ = -1;
    int watch_ = -1;
};

} // namespace sentrovel
