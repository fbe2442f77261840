/*
 * Reads a whole file in one call, and only when the opened descriptor proves to be a regular file
 * no larger than the limit. The version comes from fstat on that same descriptor, so it describes
 * the bytes read even if the name is replaced meanwhile. A missing file comes back as Missing with
 * empty text; other failures carry the strerror text or a size message. FileVersion::ofRegularFile
 * uses stat on the name instead, so a FIFO is never opened. writeWholeAndSync is the write side:
 * every byte, then fsync.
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

FileVersion versionOf(const struct stat& info) {
    const auto nanoseconds = [](const timespec& time) {
        // Seconds and nanoseconds as one count: 2 s and 5 ns give 2000000005.
        return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
    };
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint64_t>(info.st_size), nanoseconds(info.st_ctim), nanoseconds(info.st_mtim)};
}

std::string tooLarge(std::size_t limit) {
    return "larger than " + std::to_string(limit) + " bytes";
}

} // namespace

std::optional<FileVersion> FileVersion::ofRegularFile(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return versionOf(info);
}

RegularFile RegularFile::read(const std::filesystem::path& path, std::size_t limit) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, for ever.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return errno == ENOENT ? RegularFile{} : failed(Status::Failed, std::strerror(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return failed(Status::Failed, std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return failed(Status::NotRegular, "not a regular file");
    // Checked before reading, so an oversized file is refused without its bytes being read.
    if (static_cast<std::size_t>(info.st_size) > limit)
        return failed(Status::Failed, tooLarge(limit));
    RegularFile file;
    file.status = Status::Read;
    file.version = versionOf(info);
    char buffer[16384];
    while (true) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        // A read cut short by a signal is retried.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failed(Status::Failed, std::strerror(errno));
        if (got == 0)
            return file;
        file.text.append(buffer, static_cast<std::size_t>(got));
        if (file.text.size() > limit) // it grew while it was read
            return failed(Status::Failed, tooLarge(limit));
    }
}

bool writeWholeAndSync(int descriptor, std::string_view text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(descriptor, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that makes no progress counts as a failure instead of looping.
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return ::fsync(descriptor) == 0;
}

} // namespace sentrovel
