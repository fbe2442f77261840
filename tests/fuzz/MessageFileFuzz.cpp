// A message file and a Monitor.ini as the monitoring component (or anyone who can write to the
// folders) leaves them: the message read is text of one of the file's lines, a tick acts on it
// (an exit for "Exit", a site's name re-read from Monitor.ini for its change message, nothing
// else) and deletes the file.
// Input: the Monitor.ini text NUL the message file's bytes.
#include "FuzzInput.h"
#include "base/ProfileFile.h"
#include "core/MessagePoller.h"
#include "core/MonitorFiles.h"
#include "core/SiteNameTable.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace sentrovel;
using fuzz::require;
namespace fs = std::filesystem;

const fs::path& scratchFolder() {
    static const fs::path folder = [] {
        std::string name = (fs::temp_directory_path() / "message-fuzz-XXXXXX").string();
        if (!::mkdtemp(name.data()))
            fuzz::fail("no scratch folder");
        return fs::path(name);
    }();
    return folder;
}

void writeFile(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

std::string siteNameBefore(int site) {
    return "before " + std::to_string(site);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::fields(data, size, 2);
    const std::string &monitorIni = parts[0], &message = parts[1];
    const fs::path& folder = scratchFolder();
    const fs::path messageFile = folder / "Message-1.txt";
    writeFile(folder / monitor::monitorIniName, monitorIni);
    writeFile(messageFile, message);

    const auto value = messageValue(messageFile);
    require(value.has_value(), "a regular message file is read");
    require(value->find('\n') == std::string::npos && message.find(*value) != std::string::npos,
            "the message is text of one of the file's lines");

    SiteNameTable siteNames;
    for (int site = 1; site <= monitor::siteCount; ++site)
        siteNames.setName(site, siteNameBefore(site));
    MessagePoller poller(folder, folder, siteNames, [](const std::string& problem) { fuzz::fail(problem); });
    const auto outcome = poller.tick();
    require((outcome == MessagePoller::Outcome::ExitRequested) == (*value == monitor::exitMessage),
            "only \"Exit\" asks for shut-down");
    require(!fs::exists(messageFile), "a message acted on is deleted");

    const ProfileReading names(ProfileText{monitorIni});
    for (int site = 1; site <= monitor::siteCount; ++site) {
        const bool changed = *value == monitor::changeSiteNameMessage(site);
        const std::string expected = changed
                                         ? names.readString(monitor::siteSection(site), monitor::siteNameKey)
                                         : siteNameBefore(site);
        require(siteNames.name(site) == expected, "a site's name changes on its own message only");
    }
    return 0;
}
