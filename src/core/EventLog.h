#pragma once

#include "Clock.h"
#include "MainWindowState.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sentrovel {

enum class LogKind { SYS = 0, TXD = 1, RXD = 2, ERR = 3, LOG = 4 };

// The three-letter tag of a kind; a number outside 0 to 4 has an empty tag.
std::string_view logKindTag(int kind);

class LogWriteError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Every event as one line, to the memo (the newest 201 lines) and to
// "Log-Engine.txt", flushed line by line and rotated by size within the
// MaxSizeLogs budget. Main thread only: connection threads hand their lines
// over and the main thread writes them as thread lines.
class EventLog {
public:
    EventLog(const Clock& clock, MainWindowState& memo, std::function<bool()> adminView);
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // Opens (or creates) the log file in the folder for appending; throws on failure.
    void open(const std::filesystem::path& folder);
    void close();
    bool isOpen() const { return file_ != nullptr; }
    const std::filesystem::path& folder() const { return folder_; }

    void setMaxSizeLogs(long megabytes) { maxSizeLogs_ = megabytes; }

    void WriteLog(int kind, std::string_view text);
    void WriteLog(LogKind kind, std::string_view text) { WriteLog(static_cast<int>(kind), text); }
    // A line handed over by a connection thread: no kind filter, no rotation test.
    void writeThreadLine(std::string_view text);

private:
    void appendLine(const std::string& line);
    void rotateWhenFull();
    std::filesystem::path filePath() const;

    const Clock& clock_;
    MainWindowState& memo_;
    std::function<bool()> adminView_;
    std::filesystem::path folder_;
    std::FILE* file_ = nullptr;
    long maxSizeLogs_ = 100;
};

} // namespace sentrovel
