#include "AppFolders.h"

#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace sentrovel {

namespace fs = std::filesystem;

std::optional<fs::path> dataFolderFromEnvironment() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0')
        return fs::path(xdg) / "Morvena/";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return fs::path(home) / ".local/share/Morvena/";
    return std::nullopt;
}

AppFolders chooseAppFolders(const fs::path& applicationFolder, const fs::path& dataFolder) {
    AppFolders folders{applicationFolder, dataFolder, {}};
    if (fs::exists(applicationFolder / "Engine.ini")) {
        folders.configuration = applicationFolder;
        return folders;
    }
    folders.configuration = dataFolder;
    std::error_code error;
    fs::create_directories(dataFolder, error);
    if (error)
        throw std::runtime_error("Cannot create folder \"" + dataFolder.string() + "\". " + error.message());
    const fs::path ini = folders.engineIni();
    if (!fs::exists(ini)) {
        const int fd = ::open(ini.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            throw std::runtime_error("Unable to write to " + ini.string());
        ::close(fd);
    }
    return folders;
}

} // namespace sentrovel
