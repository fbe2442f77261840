#pragma once

#include "LogRotation.h"
#include "base/Clock.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sentrovel {

class LogWriteError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "Log-Engine.txt" in the log folder: each line goes out in one write and is
// followed by the rotation test, on a size counted in memory (no stat per
// line). A line the file refuses (a full disk, a broken device) is cut back
// out of the file, so no half line stays, and held in memory with the ones
// after it, up to maxHeldBytes; every later line first tries them again, in
// order, whole (opening the file anew once a second, in case it was mended).
// Main thread only.
class LogFile {
public:
    static constexpr std::size_t maxHeldBytes = 1 << 20;

    // What one append came to.
    enum class Outcome {
        Written,        // the line (and any held before it) is in the file, or no file is open
        StartedHolding, // the file refused it: lines are held from now on
        Held,           // the file still refuses lines
        WritingAgain,   // the held lines and this one are in the file again
    };

    explicit LogFile(const Clock& clock) : clock_(clock) {}
    ~LogFile() { close(); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens (or creates) the file in the folder for appending, creating the folder when it is
    // missing; throws LogWriteError when it cannot. The log may hold what only the engine's user
    // is to see (addresses, user names, the administrator's traces): a folder it creates is its
    // owner's alone (0700), and so is a file (0600), whatever the process's umask.
    void open(const std::filesystem::path& folder);
    // Writes what it still holds when it can, then closes.
    void close();
    bool isOpen() const { return opened_; }
    std::filesystem::path path() const;
    void setMaxSizeLogs(long megabytes) { maxSizeLogs_ = megabytes; }
    // Tests only: a smaller file is rotated, so long runs see many rotations.
    void setRotationBlocks(std::uintmax_t blocks) { rotationBlocks_ = std::max<std::uintmax_t>(1, blocks); }

    // Writes the line and a CR LF, then makes the rotation test.
    Outcome append(std::string_view line);

    // Why the file last refused a line.
    const std::string& failure() const { return failure_; }
    std::size_t heldLines() const { return held_.size(); }
    // Lines dropped from the front of the held ones to keep within maxHeldBytes, since the last report.
    std::size_t takeLostLines();

private:
    bool reopen();
    bool writeWhole(const std::string& record);
    bool writeHeld();
    void hold(std::string record);
    void rotateWhenFull();

    const Clock& clock_;
    std::filesystem::path folder_;
    bool opened_ = false;
    int fd_ = -1;
    bool regular_ = true;
    std::uintmax_t size_ = 0;
    // A failed write left bytes that could not be cut back: the next line starts on a line of its own.
    bool brokenTail_ = false;
    long maxSizeLogs_ = 100;
    std::uintmax_t rotationBlocks_ = rotationBlockLimit;
    std::chrono::sys_seconds lastRotationAttempt_{};
    WallTime nextReopen_{};
    std::deque<std::string> held_;
    std::size_t heldBytes_ = 0;
    std::size_t lostLines_ = 0;
    std::string failure_;
};

} // namespace sentrovel
