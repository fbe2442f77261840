#pragma once

#include "FolderPath.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sentrovel {

class OpenFile;
class ReplyStream;

// The files a site serves, kept open between requests, so a file asked for again costs no open
// and no fstat. A file is served from here only while nothing on its way has changed: the folders
// from the root down to it are watched (inotify), and every notice is taken before each lookup,
// so a change finished before a request is seen by it (the file rewritten, replaced, renamed,
// deleted, or a folder on its way renamed or replaced). A file whose way passes a link is opened
// each time: the link's target is nowhere watched. Any thread.
class OpenFileCache {
public:
    // Files kept open at most by default: the server's open-file limit leaves room for them.
    static constexpr std::size_t defaultCapacity = 64;

    // At most `capacity` files kept open; beyond it every one is let go and kept again as asked for.
    explicit OpenFileCache(std::size_t capacity = defaultCapacity);
    ~OpenFileCache();
    OpenFileCache(const OpenFileCache&) = delete;
    OpenFileCache& operator=(const OpenFileCache&) = delete;

    // As openServedFile: none when the file cannot be opened beneath its folder or is no regular file.
    std::unique_ptr<ReplyStream> open(const FolderFile& file);
    // How many files are kept open now.
    std::size_t keptCount() const;

private:
    // A change to this name in this watched folder (any name: to the folder itself) ends an entry.
    struct Dependency {
        int watch = -1;
        std::string name;
    };
    struct Entry {
        std::shared_ptr<const OpenFile> file;
        std::vector<Dependency> dependencies;
    };
    // A file being opened outside the lock: kept only if no notice on its way came meanwhile.
    struct Opening {
        std::vector<Dependency> way;
        bool changed = false;
    };

    // The file opened, and kept unless a notice on its way came while it opened.
    std::unique_ptr<ReplyStream> openAndKeep(const FolderFile& file, const std::string& path,
                                             std::list<Opening>::iterator opening);
    static bool concerns(const std::vector<Dependency>& way, int watch, const std::string& name);

    // With the lock held: applies every notice waiting.
    void takeNotices();
    void applyNotice(int watch, std::uint32_t mask, const std::string& name);
    // With the lock held: the watches from the root down to `path`'s folder; empty when the
    // file cannot be watched (a relative path, or the system refused a watch).
    std::vector<Dependency> watchWayTo(const std::string& path);
    int watchFolder(const std::string& folder);
    void forgetWatch(int watch);
    // With the lock held: lets every kept file and watch go and starts over.
    void restart();

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    int notices_ = -1; // the inotify descriptor; -1: nothing is kept
    std::list<Opening> openings_;
    std::map<std::string, Entry> entries_; // by the file's absolute path
    std::map<std::string, int> watchOf_;   // by folder
    std::map<int, std::string> folderOf_;  // by watch
};

} // namespace sentrovel
