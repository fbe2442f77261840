#include "SnapshotFolderIndex.h"

#include <cerrno>
#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sentrovel {

namespace {

SnapshotNameSet listFolder(const std::filesystem::path& folder) {
    SnapshotNameSet::Loader loader;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            loader.add(entry->d_name);
        closedir(dir);
    }
    return loader.finish();
}

} // namespace

SnapshotFolderIndex::SnapshotFolderIndex(std::filesystem::path folder)
    : folder_(std::move(folder)), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    watcher_ = std::thread([this] { watchLoop(); });
}

SnapshotFolderIndex::~SnapshotFolderIndex() {
    eventfd_write(wakeFd_, 1);
    watcher_.join();
    close(wakeFd_);
}

std::size_t SnapshotFolderIndex::listingCount() {
    std::lock_guard lock(mutex_);
    return listings_;
}

bool SnapshotFolderIndex::folderChangedLocked() {
    struct stat status {};
    if (stat(folder_.c_str(), &status) != 0) {
        // No folder: nothing to list; it is listed once it appears.
        const bool hadFolder = device_ != 0 || inode_ != 0 || names_.size() > 0;
        device_ = 0, inode_ = 0;
        return hadFolder;
    }
    return status.st_dev != device_ || status.st_ino != inode_;
}

void SnapshotFolderIndex::refreshLocked() {
    if (folderChangedLocked())
        listingNeeded_ = true;
    auto drained = watch_.drain();
    if (drained.lost)
        listingNeeded_ = true;
    if (listingNeeded_)
        listLocked();
    else
        names_.apply(drained.changes);
}

void SnapshotFolderIndex::listLocked() {
    // Watch before listing: a change made during the listing is then queued
    // and applied after it; replayed in order, changes end where the folder is.
    struct stat status {};
    const bool exists = stat(folder_.c_str(), &status) == 0;
    device_ = exists ? status.st_dev : 0;
    inode_ = exists ? status.st_ino : 0;
    const bool watched = exists && watch_.watch(folder_);
    watch_.drain();
    names_ = listFolder(folder_);
    ++listings_;
    listingNeeded_ = !watched;
}

void SnapshotFolderIndex::watchLoop() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            refreshLocked();
        }
        // A descriptor of -1 (no notifications at all) is skipped by poll.
        pollfd waits[2] = {{wakeFd_, POLLIN, 0}, {watch_.descriptor(), POLLIN, 0}};
        if (poll(waits, 2, -1) < 0 && errno != EINTR)
            return;
        if (waits[0].revents & POLLIN)
            return;
    }
}

} // namespace sentrovel
