#pragma once

#include "LogFile.h"
#include "MainWindowState.h"
#include "base/Clock.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

namespace sentrovel {

// WRN: a setting the engine could not use as written, and what it does instead.
enum class LogKind { SYS = 0, TXD = 1, RXD = 2, ERR = 3, LOG = 4, WRN = 5 };

// The three-letter tag of a kind; a number outside 0 to 5 has an empty tag.
std::string_view logKindTag(int kind);

// Every event as one line, to the memo (the newest 201 lines) and to
// "Log-Engine.txt", flushed line by line and rotated by size within the
// MaxSizeLogs budget. Main thread only: connection threads hand their lines
// over and the main thread writes them as thread lines.
//
// Writing a line never fails for its caller. Control characters in the text
// are escaped, so one call is one line. A file that refuses lines is reported
// once (standard error and an ERR line in the memo); its lines wait in memory
// and are written, whole, once it takes lines again.
class EventLog {
public:
    EventLog(const Clock& clock, MainWindowState& memo, std::function<bool()> adminView);
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // Opens (or creates) the log file in the folder for appending; throws LogWriteError on failure.
    void open(const std::filesystem::path& folder);
    void close();
    bool isOpen() const { return file_.isOpen(); }

    void setMaxSizeLogs(long megabytes) { file_.setMaxSizeLogs(megabytes); }
    void setRotationBlocks(std::uintmax_t blocks) { file_.setRotationBlocks(blocks); }

    void writeLog(int kind, std::string_view text) noexcept;
    void writeLog(LogKind kind, std::string_view text) noexcept { writeLog(static_cast<int>(kind), text); }
    // A line handed over by a connection thread: no kind filter.
    void writeThreadLine(std::string_view text) noexcept;

    // Lines waiting in memory until the file takes lines again.
    std::size_t heldLines() const { return file_.heldLines(); }

private:
    void writeLine(std::string_view tag, std::string_view text) noexcept;
    void appendLine(const std::string& line);
    void report(LogFile::Outcome outcome);
    const std::string& stamp();

    const Clock& clock_;
    MainWindowState& memo_;
    std::function<bool()> adminView_;
    LogFile file_;
    // The date-time text is made once per second: a flood of lines shares it.
    std::int64_t stampSecond_ = std::numeric_limits<std::int64_t>::min();
    std::string stampText_;
};

} // namespace sentrovel
