#include "SnapshotFolderIndex.h"

#include <cerrno>
#include <exception>
#include <iterator>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace sentrovel {

SnapshotFolderIndex::SnapshotFolderIndex(std::filesystem::path folder, std::unique_ptr<FolderNotices> notices,
                                         ErrorReport report, FolderListing listing)
    : folder_(std::move(folder)), listing_(std::move(listing)), notices_(std::move(notices)),
      report_(std::move(report)), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    watcher_ = std::thread([this] { watchLoop(); });
}

SnapshotFolderIndex::~SnapshotFolderIndex() {
    ending_ = true;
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

void SnapshotFolderIndex::bringUpToDate(std::unique_lock<std::mutex>& lock) {
    // Notices queued while a listing runs are the listing's: they are applied after it.
    if (!listingPending())
        refreshLocked();
    if (!listingPending())
        return;
    if (!listingRunning_)
        eventfd_write(wakeFd_, 1); // a listing that failed is tried again
    if (listed_.wait_for(lock, listing_.readWait, [this] { return !listingPending(); }))
        refreshLocked();
}

void SnapshotFolderIndex::refreshLocked() {
    FolderNotices::Drained drained;
    FolderState now = drainUntilSettled(drained);
    // A change's new time can be seen a moment before its notice is queued (another
    // thread is still inside the call that made it): give the notice that moment
    // before taking the change for one that came without a notice.
    if (now.sameFolder(seen_) && !now.sameTime(seen_) && drained.changes.empty() && noticeArrives())
        now = drainUntilSettled(drained);
    const bool unnoticed = !now.sameTime(seen_) && drained.changes.empty();
    if (drained.lost || !now.sameFolder(seen_) || unnoticed) {
        askForListing();
        return;
    }
    names_.apply(drained.changes);
    seen_ = now;
}

SnapshotFolderIndex::FolderState SnapshotFolderIndex::drainUntilSettled(FolderNotices::Drained& drained) {
    // The time is taken before the notices are drained: every change that moved it
    // and came with a notice has its notice queued by now. When it moved again while
    // draining, the change made meanwhile may have queued one more.
    FolderState before = currentState();
    for (;;) {
        auto more = notices_->drain();
        drained.lost = drained.lost || more.lost;
        drained.changes.insert(drained.changes.end(), std::make_move_iterator(more.changes.begin()),
                               std::make_move_iterator(more.changes.end()));
        const FolderState after = currentState();
        if (after.sameFolder(before) && after.sameTime(before))
            return before;
        before = after;
    }
}

bool SnapshotFolderIndex::noticeArrives() const {
    const int descriptor = notices_->descriptor();
    if (descriptor < 0)
        return false;
    pollfd wait{descriptor, POLLIN, 0};
    return poll(&wait, 1, int(noticeGrace.count())) > 0 && (wait.revents & POLLIN);
}

void SnapshotFolderIndex::askForListing() {
    listingWanted_ = true;
    eventfd_write(wakeFd_, 1);
}

void SnapshotFolderIndex::list(std::unique_lock<std::mutex>& lock) {
    listingWanted_ = false;
    listingRunning_ = true;
    // The watch first, then the notices so far are dropped, then the time, then the listing.
    // A change whose notice is dropped came before the time and the listing, so it is in
    // both and is not taken later for one that came without a notice; a later one is listed
    // or shows later as a notice (replayed in order, changes end where the folder is) or,
    // where no notices come, a newer time.
    if (currentState().inode != 0)
        notices_->watch(folder_);
    notices_->drain();
    const FolderState state = currentState();
    lock.unlock();
    std::optional<SnapshotNameSet> names;
    try {
        names = listFolder();
    } catch (...) {
        // Failed (memory short): wanted still, so the next notice or read tries again.
        lock.lock();
        listingRunning_ = false;
        listingWanted_ = true;
        throw;
    }
    lock.lock();
    listingRunning_ = false;
    if (!names)
        return;
    names_ = std::move(*names);
    seen_ = state;
    ++listings_;
    listed_.notify_all();
}

std::optional<SnapshotNameSet> SnapshotFolderIndex::listFolder() {
    SnapshotNameSet::Loader loader;
    const std::optional<ReadPosition> middle = folderMiddle(folder_, listing_.halvesFrom);
    std::optional<SecondHalf> second;
    if (middle)
        second.emplace(*this, *middle);
    // No folder, or no right to read it: nothing to show.
    std::size_t read = 0;
    const bool opened = readFolderNames(folder_, 0, middle.value_or(folderEnd), [&](std::string_view name) {
        loader.add(name);
        if (++read % listingBatch == 0 && listing_.batchRead)
            listing_.batchRead();
        return !ending_;
    });
    if (opened && !ending_ && listing_.batchRead)
        listing_.batchRead(); // the last, short batch
    if (second)
        loader.addAll(second->finish());
    if (ending_)
        return std::nullopt;
    return loader.finish();
}

SnapshotFolderIndex::SecondHalf::SecondHalf(const SnapshotFolderIndex& index, ReadPosition middle)
    : index_(index), middle_(middle) {
    try {
        thread_ = std::thread([this] { read(); });
    } catch (const std::system_error&) {
        // No thread to be had: finish reads it after the first half.
    }
}

SnapshotFolderIndex::SecondHalf::~SecondHalf() {
    abandoned_ = true;
    if (thread_.joinable())
        thread_.join();
}

void SnapshotFolderIndex::SecondHalf::read() {
    try {
        readFolderNames(index_.folder_, middle_, folderEnd, [&](std::string_view name) {
            loader_.add(name);
            return !index_.ending_ && !abandoned_;
        });
    } catch (...) {
        failure_ = std::current_exception();
    }
}

SnapshotNameSet::Loader SnapshotFolderIndex::SecondHalf::finish() {
    if (thread_.joinable())
        thread_.join();
    else
        read();
    if (failure_)
        std::rethrow_exception(failure_);
    return std::move(loader_);
}

void SnapshotFolderIndex::watchLoop() {
    while (!ending_) {
        // A listing that fails (memory short) is reported; the next notice, or the next read,
        // tries again.
        guardedStep(report_, "Watching the snapshot folder", [this] {
            std::unique_lock lock(mutex_);
            if (!listingWanted_)
                refreshLocked();
            if (listingWanted_)
                list(lock);
        });
        // A descriptor of -1 (no notices at all) is skipped by poll.
        pollfd waits[2] = {{wakeFd_, POLLIN, 0}, {notices_->descriptor(), POLLIN, 0}};
        if (poll(waits, 2, -1) < 0 && errno != EINTR)
            return;
        if (waits[0].revents & POLLIN) {
            eventfd_t ignored;
            eventfd_read(wakeFd_, &ignored);
        }
    }
}

} // namespace sentrovel
