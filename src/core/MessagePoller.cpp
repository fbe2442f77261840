/*
 * Scans the messages folder for Message-*.txt files, reads each one's "Message" value, acts on it
 * and deletes it. A file that fails is kept for the next tick. reported_ carries the failing files
 * from one tick to the next, so a lasting problem is told once.
 */
#include "MessagePoller.h"

#include "MonitorFiles.h"
#include "SiteNameTable.h"
#include "base/RegularFile.h"

#include <sstream>
#include <strings.h>
#include <system_error>
#include <vector>

namespace sentrovel {

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> messageFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    // With the error_code overload, a folder that is missing or cannot be opened yields no
    // entries, so the tick does nothing.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (monitor::isMessageFileName(entry.path().filename().string()))
            files.push_back(entry.path());
    }
    return files;
}

} // namespace

std::optional<std::string> messageValue(const fs::path& messageFile) {
    RegularFile file = RegularFile::read(messageFile);
    if (file.status == RegularFile::Status::Failed)
        throw fs::filesystem_error("Cannot read message file (" + file.problem + ")", messageFile,
                                   std::make_error_code(std::errc::io_error));
    if (file.status != RegularFile::Status::Read)
        return std::nullopt;
    std::istringstream in(std::move(file.text));
    std::string line;
    while (std::getline(in, line)) {
        // Drops the carriage return of Windows line endings.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto equals = line.find('=');
        // The first "=" must follow a 7-character name matching "Message" in any case:
        // "message=Exit" yields "Exit", while "Messages=Exit" is skipped.
        if (equals != std::string::npos && equals == std::string(monitor::messageKey).size() &&
            ::strncasecmp(line.c_str(), monitor::messageKey, equals) == 0)
            return line.substr(equals + 1);
    }
    // No such line gives an empty value, which matches no message, so the file is still deleted.
    return std::string();
}

MessagePoller::MessagePoller(fs::path messagesFolder, fs::path monitorIniFolder, SiteNameTable& siteNames,
                             ProblemReport reportProblem)
    : messagesFolder_(std::move(messagesFolder)), monitorIniFolder_(std::move(monitorIniFolder)),
      siteNames_(siteNames), reportProblem_(std::move(reportProblem)) {}

MessagePoller::Outcome MessagePoller::tick() {
    Outcome outcome = Outcome::KeepRunning;
    std::set<fs::path> failing;
    for (const auto& file : messageFiles(messagesFolder_)) {
        try {
            const auto acted = act(file);
            if (!acted)
                continue;
            // Never reset during the tick, so a later file cannot undo an Exit; it is set before
            // the delete, so an Exit file that cannot be deleted still asks for shut-down.
            if (*acted == Outcome::ExitRequested)
                outcome = Outcome::ExitRequested;
            fs::remove(file); // throws when it cannot be deleted
        } catch (const std::exception& error) {
            failing.insert(file);
            // Met again on every tick until it goes: told once, not every few seconds.
            if (!reported_.contains(file) && reportProblem_)
                reportProblem_(error.what());
        }
    }
    // Replaced, not merged: a file that stops failing drops out and is reported again if it fails
    // later.
    reported_ = std::move(failing);
    return outcome;
}

std::optional<MessagePoller::Outcome> MessagePoller::act(const fs::path& file) {
    const auto value = messageValue(file);
    // Gone meanwhile, or not a file the component writes (a FIFO, a folder): nothing to act on.
    if (!value)
        return std::nullopt;
    const std::string& message = *value;
    for (int site = 1; site <= monitor::siteCount; ++site) {
        // Exact, case-sensitive match for sites 1 to 4: "Change[Site2, Name]" reloads site 2.
        if (message == monitor::changeSiteNameMessage(site))
            siteNames_.reload(monitorIniFolder_, site);
    }
    return message == monitor::exitMessage ? Outcome::ExitRequested : Outcome::KeepRunning;
}

void MessagePoller::deleteMessageFiles(const fs::path& messagesFolder) {
    for (const auto& file : messageFiles(messagesFolder)) {
        std::error_code error;
        // Failures to delete are ignored.
        fs::remove(file, error);
    }
}

} // namespace sentrovel
