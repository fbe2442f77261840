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

SnapshotFolderIndex::SnapshotFolderIndex(std::filesystem::path folder, std::unique_ptr<FolderNotices> notices)
    : folder_(std::move(folder)), notices_(std::move(notices)),
      wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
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

SnapshotFolderIndex::FolderState SnapshotFolderIndex::currentState() const {
    struct stat status {};
    if (stat(folder_.c_str(), &status) != 0)
        return {}; // no folder: nothing to list; it is listed once it appears
    return {status.st_dev, status.st_ino, status.st_mtim};
}

void SnapshotFolderIndex::refreshLocked() {
    // Taken before the notices are drained: every change that moved this time and
    // came with a notice has its notice queued by now.
    const FolderState now = currentState();
    auto drained = notices_->drain();
    const bool unnoticed = !now.sameTime(seen_) && drained.changes.empty();
    if (!listed_ || drained.lost || !now.sameFolder(seen_) || unnoticed) {
        listLocked();
        return;
    }
    names_.apply(drained.changes);
    seen_ = now;
}

void SnapshotFolderIndex::listLocked() {
    // The time first, then the watch, then the listing: a change made meanwhile is
    // either listed or shows later as a notice or a newer time; replayed in order,
    // changes end where the folder is.
    seen_ = currentState();
    if (seen_.inode != 0)
        notices_->watch(folder_);
    notices_->drain();
    names_ = listFolder(folder_);
    ++listings_;
    listed_ = true;
}

void SnapshotFolderIndex::watchLoop() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            refreshLocked();
        }
        // A descriptor of -1 (no notices at all) is skipped by poll.
        pollfd waits[2] = {{wakeFd_, POLLIN, 0}, {notices_->descriptor(), POLLIN, 0}};
        if (poll(waits, 2, -1) < 0 && errno != EINTR)
            return;
        if (waits[0].revents & POLLIN)
            return;
    }
}

} // namespace sentrovel
