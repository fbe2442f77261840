#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace sentrovel {

class SiteNameTable;

// The monitoring component's message files ("Message-*.txt" in the messages
// folder): each tick acts on every file and deletes it. "Change[Site n, Name]"
// re-reads site n's name from Monitor.ini; "Exit" asks for shut-down.
class MessagePoller {
public:
    MessagePoller(std::filesystem::path messagesFolder, std::filesystem::path monitorIniFolder,
                  SiteNameTable& siteNames);

    enum class Outcome { KeepRunning, ExitRequested };
    // Throws std::filesystem::filesystem_error for a file that cannot be read or
    // deleted; it stays and is met again on the next tick. An entry that is not a
    // regular file is neither read nor deleted.
    Outcome tick();

    // At start: every message file is deleted unread.
    static void deleteMessageFiles(const std::filesystem::path& messagesFolder);

private:
    std::filesystem::path messagesFolder_;
    std::filesystem::path monitorIniFolder_;
    SiteNameTable& siteNames_;
};

// The value of the first line named "Message" (name without regard to case); empty when none.
// None when the file has gone or is not a regular file (it is opened without
// blocking and not read then); throws std::filesystem::filesystem_error when it cannot be read.
std::optional<std::string> messageValue(const std::filesystem::path& messageFile);

} // namespace sentrovel
