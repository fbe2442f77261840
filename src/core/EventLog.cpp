#include "EventLog.h"

#include "DateTimeText.h"
#include "LogRotation.h"

#include <cerrno>
#include <cstring>
#include <stdio.h>

namespace sentrovel {

namespace fs = std::filesystem;

std::string_view logKindTag(int kind) {
    static constexpr std::string_view tags[] = {"SYS", "TXD", "RXD", "ERR", "LOG"};
    return kind >= 0 && kind < 5 ? tags[kind] : std::string_view();
}

EventLog::EventLog(const Clock& clock, MainWindowState& memo, std::function<bool()> adminView)
    : clock_(clock), memo_(memo), adminView_(std::move(adminView)) {}

EventLog::~EventLog() {
    close();
}

fs::path EventLog::filePath() const {
    return folder_ / logFileName;
}

void EventLog::open(const fs::path& folder) {
    close();
    folder_ = folder;
    file_ = std::fopen(filePath().c_str(), "ab");
    if (file_ == nullptr)
        throw LogWriteError("Cannot open file \"" + filePath().string() + "\". " + std::strerror(errno));
}

void EventLog::close() {
    if (file_ != nullptr)
        std::fclose(file_);
    file_ = nullptr;
}

void EventLog::WriteLog(int kind, std::string_view text) {
    if (kind == static_cast<int>(LogKind::SYS) && !adminView_())
        return;
    std::string line = localeDateTimeText(clock_.now());
    line.append(" > ").append(logKindTag(kind)).append(": ").append(text);
    appendLine(line);
    rotateWhenFull();
}

void EventLog::writeThreadLine(std::string_view text) {
    std::string line = localeDateTimeText(clock_.now());
    line.append(" > THR: ").append(text);
    appendLine(line);
}

void EventLog::appendLine(const std::string& line) {
    memo_.appendMemoLine(line);
    if (file_ == nullptr)
        return;
    const std::string record = line + "\r\n";
    if (std::fwrite(record.data(), 1, record.size(), file_) != record.size() || std::fflush(file_) != 0)
        throw LogWriteError("Cannot write to \"" + filePath().string() + "\". " + std::strerror(errno));
}

void EventLog::rotateWhenFull() {
    if (file_ == nullptr)
        return;
    const long size = std::ftell(file_);
    if (size < 0 || !logFileIsFull(static_cast<std::uintmax_t>(size)))
        return;
    close();
    // Never replace an earlier copy of the same second: that would lose its lines.
    const fs::path rotated = folder_ / rotatedLogName(clock_.now());
    const bool renamed = !fs::exists(rotated) && ::rename(filePath().c_str(), rotated.c_str()) == 0;
    if (logFilesSize(folder_) / 1048576 > static_cast<std::uintmax_t>(maxSizeLogs_))
        PurgeOldestLog(folder_);
    // When the rename failed, the lines so far are still in the current file: keep appending to it.
    file_ = std::fopen(filePath().c_str(), renamed ? "wb" : "ab");
    if (file_ == nullptr)
        throw LogWriteError("Cannot open file \"" + filePath().string() + "\". " + std::strerror(errno));
}

} // namespace sentrovel
