#include "DataFolderLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>

namespace sentrovel {

DataFolderLock DataFolderLock::acquire(const std::filesystem::path& folder) {
    std::error_code created;
    std::filesystem::create_directories(folder, created);
    if (created)
        throw std::runtime_error("Cannot create folder \"" + folder.string() + "\". " + created.message());
    // A folder opened for reading takes an flock() as a file does, and needs no lock file
    // that another user might be unable to open.
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
        const int error = errno;
        throw std::runtime_error("Cannot lock the data folder \"" + folder.string() +
                                 "\": " + std::strerror(error));
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            throw Busy("Another Sentrovel engine is already running on the data folder \"" + folder.string() +
                       "\"; this copy ends.");
        throw std::runtime_error("Cannot lock the data folder \"" + folder.string() +
                                 "\": " + std::strerror(error));
    }
    return DataFolderLock(std::move(fd));
}

} // namespace sentrovel
