/*
 * Watches one folder for entries created, deleted or moved in and out, on a non-blocking inotify
 * descriptor opened once per object. watch replaces any earlier watch, and drain empties every
 * queued event into a list of named changes. drain sets lost on a queue overflow or when the
 * folder itself goes away, so a caller knows the changes may be incomplete. fd_ and watch_ are the
 * state all methods share.
 */
#include "FolderWatch.h"

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace sentrovel {

namespace {

constexpr std::uint32_t entryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// IN_UNMOUNT and IN_IGNORED are delivered without being asked for, so only the self events are
// added to the watch mask.
constexpr std::uint32_t folderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

} // namespace

FolderWatch::FolderWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0)
        close(fd_);
}

bool FolderWatch::watch(const std::filesystem::path& folder) {
    // Only one watch is live at a time; events still queued for the old one are dropped in drain
    // by their watch number.
    stop();
    if (fd_ < 0)
        return false;
    // IN_ONLYDIR makes the watch fail for a path that is not a folder.
    watch_ = inotify_add_watch(fd_, folder.c_str(), entryEvents | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    return watch_ >= 0;
}

void FolderWatch::stop() {
    if (watch_ >= 0)
        inotify_rm_watch(fd_, watch_);
    watch_ = -1;
}

FolderWatch::Drained FolderWatch::drain() {
    Drained drained;
    if (fd_ < 0)
        return drained;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = read(fd_, buffer, sizeof buffer);
        // On the non-blocking descriptor an empty queue ends the read with an error (EAGAIN),
        // which ends the drain; only an interrupted read is retried.
        if (length <= 0) {
            if (length < 0 && errno == EINTR)
                continue;
            return drained;
        }
        for (ssize_t at = 0; at < length;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof event;
            // len counts the name and its padding, so this steps to the next event record.
            at += ssize_t(sizeof event + event.len);
            // An overflow event carries no watch number of ours, so it is checked before the
            // stale-watch filter.
            if (event.mask & IN_Q_OVERFLOW) {
                drained.lost = true;
                continue;
            }
            // Events of an earlier watch of this descriptor are stale.
            if (event.wd != watch_)
                continue;
            if (event.mask & folderGone) {
                drained.lost = true;
                // A moved folder stays watched where it went; the path is what counts.
                if (!(event.mask & IN_IGNORED))
                    inotify_rm_watch(fd_, watch_);
                watch_ = -1;
                continue;
            }
            // Each change is the entry's name and whether it appeared (created or moved in) rather
            // than went away.
            if (event.len > 0 && (event.mask & entryEvents))
                drained.changes.push_back({name, (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0});
        }
    }
}

} // namespace sentrovel
