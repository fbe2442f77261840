#include "OpenFileCache.h"

#include "ReplyStream.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <sys/inotify.h>
#include <unistd.h>

namespace sentrovel {

namespace {

// Whatever may change what a name opens or what fstat tells of it. IN_MODIFY too: a writer that
// keeps its file open closes it late.
constexpr std::uint32_t watchedChanges = IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_DELETE_SELF |
                                         IN_MODIFY | IN_MOVE_SELF | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
// Notices about the watched folder itself, which end its watch's meaning for its path.
constexpr std::uint32_t folderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;
// Distinct folders watched before everything starts over.
constexpr std::size_t mostWatches = 128;

// True when no step of the relative path is empty, "." or "..": joined as text, it is then in its
// normal form already.
bool hasOnlyPlainSteps(std::string_view path) {
    return !anyStep(path, [](std::string_view step) { return step.empty() || step == "." || step == ".."; });
}

// The path the file is asked for by, with every "." and ".." step taken by its text; empty
// when the folder is not absolute. Every request asks for it: the usual plain path is joined as
// text, sparing the allocations of a path's parts.
std::string absolutePath(const FolderFile& file) {
    if (!file.folder.is_absolute())
        return {};
    std::string_view folder = file.folder.native();
    while (folder.ends_with('/'))
        folder.remove_suffix(1);
    if (!folder.empty() && hasOnlyPlainSteps(folder.substr(1)) && hasOnlyPlainSteps(file.name)) {
        std::string path;
        path.reserve(folder.size() + 1 + file.name.size());
        return path.append(folder).append(1, '/').append(file.name);
    }
    return (file.folder / file.name).lexically_normal().string();
}

} // namespace

OpenFileCache::OpenFileCache(std::size_t capacity)
    : capacity_(capacity), notices_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

OpenFileCache::~OpenFileCache() {
    if (notices_ >= 0)
        ::close(notices_);
}

std::unique_ptr<ReplyStream> OpenFileCache::open(const FolderFile& file) {
    const std::string path = absolutePath(file);
    std::list<Opening>::iterator opening;
    {
        std::lock_guard lock(mutex_);
        if (notices_ < 0 || path.empty())
            return openServedFile(file);
        takeNotices();
        if (const auto found = entries_.find(path); found != entries_.end())
            return fileBody(found->second.file);
        // Watched before it is opened: a change while it opens is then a notice, never missed.
        std::vector<Dependency> way = watchWayTo(path);
        if (way.empty())
            return openServedFile(file);
        opening = openings_.insert(openings_.end(), {std::move(way), false});
    }
    try {
        return openAndKeep(file, path, opening);
    } catch (...) {
        std::lock_guard lock(mutex_);
        openings_.erase(opening);
        throw;
    }
}

std::unique_ptr<ReplyStream> OpenFileCache::openAndKeep(const FolderFile& file, const std::string& path,
                                                        std::list<Opening>::iterator opening) {
    std::shared_ptr<const OpenFile> opened = OpenFile::take(openBeneath(file));
    // A link on the way leads where nothing watches: such a file is opened each time.
    const bool keepable = opened && realLocation(opened->descriptor()) == path;
    std::lock_guard lock(mutex_);
    takeNotices();
    if (keepable && !opening->changed) {
        if (entries_.size() >= capacity_)
            entries_.clear();
        entries_[path] = {opened, std::move(opening->way)};
    }
    openings_.erase(opening);
    return fileBody(std::move(opened));
}

std::size_t OpenFileCache::keptCount() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void OpenFileCache::takeNotices() {
    alignas(inotify_event) char buffer[16384];
    while (true) {
        const ssize_t got = ::read(notices_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return; // EAGAIN: none waiting
        for (ssize_t at = 0; at < got;) {
            const auto* notice = reinterpret_cast<const inotify_event*>(buffer + at);
            applyNotice(notice->wd, notice->mask,
                        notice->len > 0 ? std::string(notice->name) : std::string());
            at += ssize_t(sizeof(inotify_event) + notice->len);
        }
    }
}

void OpenFileCache::applyNotice(int watch, std::uint32_t mask, const std::string& name) {
    if (mask & IN_Q_OVERFLOW) { // notices were lost: nothing kept or opening can be trusted
        entries_.clear();
        for (Opening& opening : openings_)
            opening.changed = true;
        return;
    }
    std::erase_if(entries_,
                  [&](const auto& entry) { return concerns(entry.second.dependencies, watch, name); });
    for (Opening& opening : openings_)
        opening.changed = opening.changed || concerns(opening.way, watch, name);
    if (mask & folderGone)
        forgetWatch(watch);
}

bool OpenFileCache::concerns(const std::vector<Dependency>& way, int watch, const std::string& name) {
    // A notice without a name is about the watched folder itself.
    return std::any_of(way.begin(), way.end(), [&](const Dependency& step) {
        return step.watch == watch && (name.empty() || step.name == name);
    });
}

std::vector<OpenFileCache::Dependency> OpenFileCache::watchWayTo(const std::string& path) {
    if (folderOf_.size() >= mostWatches)
        restart();
    std::vector<Dependency> way;
    const std::filesystem::path file(path);
    std::filesystem::path folder = file.root_path();
    for (const std::filesystem::path& step : file.relative_path()) {
        const int watch = watchFolder(folder.string());
        if (watch < 0)
            return {};
        way.push_back({watch, step.string()});
        folder /= step;
    }
    return way;
}

int OpenFileCache::watchFolder(const std::string& folder) {
    if (const auto found = watchOf_.find(folder); found != watchOf_.end())
        return found->second;
    const int watch = ::inotify_add_watch(notices_, folder.c_str(), watchedChanges);
    if (watch < 0)
        return -1;
    // The same folder by another path (a link): one watch, one path.
    if (const auto known = folderOf_.find(watch); known != folderOf_.end())
        watchOf_.erase(known->second);
    watchOf_[folder] = watch;
    folderOf_[watch] = folder;
    return watch;
}

void OpenFileCache::forgetWatch(int watch) {
    const auto found = folderOf_.find(watch);
    if (found == folderOf_.end())
        return;
    watchOf_.erase(found->second);
    folderOf_.erase(found);
    ::inotify_rm_watch(notices_, watch); // a watch already gone answers EINVAL, which changes nothing
}

void OpenFileCache::restart() {
    entries_.clear();
    for (Opening& opening : openings_) // watched by the old watches
        opening.changed = true;
    watchOf_.clear();
    folderOf_.clear();
    ::close(notices_);
    notices_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

} // namespace sentrovel
