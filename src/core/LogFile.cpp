#include "LogFile.h"

#include "LogRotation.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sentrovel {

namespace fs = std::filesystem;

fs::path LogFile::path() const {
    return folder_ / logFileName;
}

namespace {

constexpr mode_t privateFolder = 0700;
constexpr mode_t privateFile = 0600;

// Creates the folder, and any missing above it, the last one for its owner alone; an existing
// folder is left as it is, as its owner set it.
void createPrivateFolder(const fs::path& folder) {
    fs::path last = folder.lexically_normal();
    if (!last.has_filename())
        last = last.parent_path(); // a folder value ends with "/"
    if (last.has_parent_path())
        fs::create_directories(last.parent_path());
    if (::mkdir(last.c_str(), privateFolder) == 0)
        ::chmod(last.c_str(), privateFolder); // the umask may have taken more than it should
    else if (errno != EEXIST)
        throw fs::filesystem_error("Cannot create folder", folder,
                                   std::error_code(errno, std::generic_category()));
}

// A new file is its owner's alone; an existing one keeps the mode its owner gave it.
int openForAppending(const fs::path& file) {
    constexpr int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const int created = ::open(file.c_str(), flags | O_CREAT | O_EXCL, privateFile);
    if (created >= 0) {
        ::fchmod(created, privateFile);
        return created;
    }
    return errno == EEXIST ? ::open(file.c_str(), flags) : -1;
}

} // namespace

void LogFile::open(const fs::path& folder) {
    close();
    folder_ = folder;
    try {
        createPrivateFolder(folder);
    } catch (const fs::filesystem_error& error) {
        throw LogWriteError("Cannot open file \"" + path().string() + "\". " + error.code().message());
    }
    if (!reopen())
        throw LogWriteError("Cannot open file \"" + path().string() + "\". " + failure_);
    opened_ = true;
}

void LogFile::close() {
    if (opened_ && !held_.empty())
        writeHeld();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    opened_ = false;
}

bool LogFile::reopen() {
    // Not blocking: a FIFO put in the log's place must not stall the engine in open().
    const int fd = openForAppending(path());
    if (fd < 0) {
        failure_ = std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
        // A pipe's reader may go at any time, and with it the engine (SIGPIPE): only files and devices.
        ::close(fd);
        failure_ = "not a file or device";
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    regular_ = S_ISREG(info.st_mode);
    size_ = regular_ ? static_cast<std::uintmax_t>(info.st_size) : 0;
    fd_ = fd;
    return true;
}

LogFile::Outcome LogFile::append(std::string_view line) {
    if (!opened_)
        return Outcome::Written;
    std::string record;
    record.reserve(line.size() + 2);
    record.append(line).append("\r\n");
    if (held_.empty() && fd_ >= 0) {
        if (writeWhole(record)) {
            rotateWhenFull();
            return Outcome::Written;
        }
        hold(std::move(record));
        return Outcome::StartedHolding;
    }
    // Nothing held yet but no file either: the reopen after a rotation failed.
    const bool firstRefusal = held_.empty();
    hold(std::move(record));
    if (!writeHeld())
        return firstRefusal ? Outcome::StartedHolding : Outcome::Held;
    return firstRefusal ? Outcome::Written : Outcome::WritingAgain;
}

bool LogFile::writeWhole(const std::string& line) {
    // After a line cut short, the next starts on a line of its own; otherwise the line goes as it is.
    const std::string joined = brokenTail_ ? "\r\n" + line : std::string();
    const std::string_view record = brokenTail_ ? std::string_view(joined) : std::string_view(line);
    std::size_t done = 0;
    while (done < record.size()) {
        const ssize_t written = ::write(fd_, record.data() + done, record.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            failure_ = written < 0 ? std::strerror(errno) : "nothing was written";
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    if (done == record.size()) {
        size_ += done;
        brokenTail_ = false;
        return true;
    }
    // The part that went out is cut off again: the line is written whole later, or not at all.
    if (done > 0 && (!regular_ || ::ftruncate(fd_, static_cast<off_t>(size_)) != 0))
        brokenTail_ = true;
    return false;
}

bool LogFile::writeHeld() {
    // The file may have been mended meanwhile (a broken link replaced, a device swapped for a file):
    // while lines wait it is opened anew, once a second at most.
    const WallTime now = clock_.now();
    if (fd_ >= 0 && now >= nextReopen_) {
        ::close(fd_);
        fd_ = -1;
        nextReopen_ = now + std::chrono::seconds(1);
    }
    while (!held_.empty()) {
        if (fd_ < 0 && !reopen())
            return false;
        if (!writeWhole(held_.front()))
            return false;
        heldBytes_ -= held_.front().size();
        held_.pop_front();
        rotateWhenFull();
    }
    return true;
}

void LogFile::hold(std::string record) {
    heldBytes_ += record.size();
    held_.push_back(std::move(record));
    while (heldBytes_ > maxHeldBytes && held_.size() > 1) {
        heldBytes_ -= held_.front().size();
        held_.pop_front();
        ++lostLines_;
    }
}

std::size_t LogFile::takeLostLines() {
    const std::size_t lost = lostLines_;
    lostLines_ = 0;
    return lost;
}

void LogFile::rotateWhenFull() {
    if (!regular_ || !logFileIsFull(size_, rotationBlocks_))
        return;
    const WallTime now = clock_.now();
    // A copy of this second exists already, or the rename failed: the next second tries again.
    const auto second = std::chrono::floor<std::chrono::seconds>(now);
    if (second == lastRotationAttempt_)
        return;
    lastRotationAttempt_ = second;
    ::close(fd_);
    fd_ = -1;
    // Never replace an earlier copy of the same second: that would lose its lines.
    const fs::path rotated = folder_ / rotatedLogName(now);
    std::error_code error;
    if (!fs::exists(rotated, error))
        ::rename(path().c_str(), rotated.c_str()); // refused: the lines stay in the current file
    purgeOldestLog(folder_, maxSizeLogs_);
    // A file that cannot be created now is tried again by the next line, which is held meanwhile.
    reopen();
}

} // namespace sentrovel
