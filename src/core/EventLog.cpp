/*
 * Writes time-stamped, tagged lines to a log file and to the main window's memo. writeLog drops
 * SYS lines unless the administrator view is on. writeLine builds each line as "stamp > TAG: text"
 * and keeps every exception from reaching its caller. appendLine writes to the file, then to the
 * memo, then reports a change in the file's state, which itself adds a line. stamp re-formats the
 * time at most once per second.
 */
#include "EventLog.h"

#include "base/DateTimeText.h"
#include "base/LogLineText.h"

#include <iostream>

namespace sentrovel {

namespace fs = std::filesystem;

std::string_view logKindTag(int kind) {
    static constexpr std::string_view tags[] = {"SYS", "TXD", "RXD", "ERR", "LOG", "WRN"};
    // An unknown kind gets an empty tag; kind 3, for example, gives "ERR".
    return kind >= 0 && kind < static_cast<int>(std::size(tags)) ? tags[kind] : std::string_view();
}

EventLog::EventLog(const Clock& clock, MainWindowState& memo, std::function<bool()> adminView)
    : clock_(clock), memo_(memo), adminView_(std::move(adminView)), file_(clock) {}

EventLog::~EventLog() {
    close();
}

void EventLog::open(const fs::path& folder) {
    file_.open(folder);
}

void EventLog::close() {
    // Closing a log that is not open does nothing, so the destructor is harmless after an explicit
    // close.
    if (!file_.isOpen())
        return;
    file_.close();
    // Lines still held in memory when the file closes can no longer go to the log, so they are
    // counted on standard error.
    if (const std::size_t held = file_.heldLines(); held > 0)
        std::cerr << "Sentrovel: " << held << " log lines could not be written to \"" << file_.path().string()
                  << "\"." << std::endl;
}

void EventLog::writeLog(int kind, std::string_view text) noexcept {
    // The administrator-view callback is asked again for every SYS line, so switching the view
    // takes effect on the next line.
    if (kind == static_cast<int>(LogKind::SYS) && !adminView_())
        return;
    writeLine(logKindTag(kind), text);
}

void EventLog::writeThreadLine(std::string_view text) noexcept {
    writeLine("THR", text);
}

void EventLog::writeLine(std::string_view tag, std::string_view text) noexcept {
    try {
        std::string line = stamp();
        line.append(" > ").append(tag).append(": ");
        appendLogText(line, text);
        appendLine(line);
    } catch (const std::exception& error) {
        // Nothing the log meets may reach its caller: a view that failed to show the line, say.
        std::cerr << "Sentrovel: a log line was not written: " << error.what() << std::endl;
    } catch (...) {
        std::cerr << "Sentrovel: a log line was not written." << std::endl;
    }
}

void EventLog::appendLine(const std::string& line) {
    // The file first: a view that fails to show the line must not keep it from the record.
    const LogFile::Outcome outcome = file_.append(line);
    memo_.appendMemoLine(line);
    report(outcome);
}

void EventLog::report(LogFile::Outcome outcome) {
    if (outcome == LogFile::Outcome::StartedHolding) {
        const std::string text = "Cannot write to \"" + file_.path().string() + "\": " + file_.failure() +
                                 ". Log lines are kept in memory until it can be written again.";
        std::cerr << "Sentrovel: " << text << std::endl;
        // This ERR line goes through appendLine, so it reaches the memo too and its own file
        // outcome is reported in turn.
        std::string line = stamp() + " > ERR: ";
        appendLogText(line, text);
        appendLine(line);
    } else if (outcome == LogFile::Outcome::WritingAgain) {
        // Taking the count resets it, so each lost line is reported only once.
        const std::size_t lost = file_.takeLostLines();
        std::string text = "The log file is written again";
        if (lost > 0)
            text += "; " + std::to_string(lost) + " lines held meanwhile were dropped";
        appendLine(stamp() + " > LOG: " + text);
    }
}

const std::string& EventLog::stamp() {
    const WallTime now = clock_.now();
    const auto second = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
    // The text is rebuilt only when the second changes. The returned reference stays valid until
    // the next call, and callers copy it into their own line before then.
    if (second != stampSecond_) {
        stampText_ = localeDateTimeText(now);
        stampSecond_ = second;
    }
    return stampText_;
}

} // namespace sentrovel
