#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace sentrovel {

class SiteNameTable;

// The monitoring component's message files ("Message-*.txt" in the messages
// folder): each tick acts on every file and deletes it. "Change[Site n, Name]"
// re-reads site n's name from Monitor.ini; "Exit" asks for shut-down.
class MessagePoller {
public:
    // Told why a message file could not be handled.
    using ProblemReport = std::function<void(const std::string& problem)>;

    MessagePoller(std::filesystem::path messagesFolder, std::filesystem::path monitorIniFolder,
                  SiteNameTable& siteNames, ProblemReport reportProblem = {});

    enum class Outcome { KeepRunning, ExitRequested };
    // A file that cannot be read or deleted stays and is met again on the next tick;
    // its problem is reported once, and the other files of the tick are handled all
    // the same, an "Exit" included. An entry that is not a regular file is neither
    // read nor deleted.
    Outcome tick();

    // At start: every message file is deleted unread.
    static void deleteMessageFiles(const std::filesystem::path& messagesFolder);

private:
    // Acts on one file's message; none when there is no file to act on. Throws
    // when it cannot be read.
    std::optional<Outcome> act(const std::filesystem::path& file);

    std::filesystem::path messagesFolder_;
    std::filesystem::path monitorIniFolder_;
    SiteNameTable& siteNames_;
    ProblemReport reportProblem_;
    std::set<std::filesystem::path> reported_; // failing files whose problem was told
};

// The value of the first line named "Message" (name without regard to case); empty when none.
// None when the file has gone or is not a regular file (it is opened without
// blocking and not read then); throws std::filesystem::filesystem_error when it cannot be read.
std::optional<std::string> messageValue(const std::filesystem::path& messageFile);

} // namespace sentrovel
