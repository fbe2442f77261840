/*
 * Derives the application title and takes an exclusive, non-blocking flock on a lock file named
 * for it, so a second process asking for the same title gets nothing while the first keeps its
 * guard.
 */
#include "InstanceGuard.h"

#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sentrovel {

namespace fs = std::filesystem;

std::string applicationTitle(const fs::path& executable) {
    std::string name = executable.filename().string();
    // With no dot, find gives npos and the whole name is kept; "SENTROVEL.EXE" becomes
    // "Sentrovel".
    name = name.substr(0, name.find('.'));
    for (std::size_t i = 1; i < name.size(); ++i)
        name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    return name.substr(0, 512);
}

fs::path InstanceGuard::lockFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0')
        return runtime;
    return fs::temp_directory_path();
}

std::optional<InstanceGuard> InstanceGuard::acquire(const std::string& title) {
    const fs::path lock = lockFolder() / ("PREVINST:" + title + ".lock");
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    // The lock decides, not whether the file exists: a file left by an earlier run is opened and
    // locked again.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return InstanceGuard(fd);
}

InstanceGuard::~InstanceGuard() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace sentrovel
