/*
 * Opens a path without blocking, checks through fstat on that same descriptor that it is a regular
 * file no larger than maxSize, then reads it in 16 KiB pieces into one RegularFile whose status
 * tells Read, Missing, NotRegular or Failed.
 */
#include "RegularFile.h"

#include "FileDescriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sentrovel {

namespace {

RegularFile failed(RegularFile::Status status, std::string problem) {
    RegularFile file;
    file.status = status;
    file.problem = std::move(problem);
    return file;
}

} // namespace

RegularFile RegularFile::read(const std::filesystem::path& path) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, for ever.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return errno == ENOENT ? RegularFile{} : failed(Status::Failed, std::strerror(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return failed(Status::Failed, std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return failed(Status::NotRegular, "not a regular file");
    // The size is checked here from fstat and again at each append, since the file may grow while
    // it is read; either way the text read so far is discarded.
    if (static_cast<std::size_t>(info.st_size) > maxSize)
        return failed(Status::Failed, "larger than " + std::to_string(maxSize) + " bytes");
    RegularFile file;
    file.status = Status::Read;
    char buffer[16384];
    while (true) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        // An interrupted read is simply retried.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failed(Status::Failed, std::strerror(errno));
        if (got == 0)
            return file;
        file.text.append(buffer, static_cast<std::size_t>(got));
        if (file.text.size() > maxSize)
            return failed(Status::Failed, "larger than " + std::to_string(maxSize) + " bytes");
    }
}

} // namespace sentrovel
