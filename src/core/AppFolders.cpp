/*
 * Chooses where Engine.ini lives. On a fresh machine it also creates the data folder and an empty
 * Engine.ini in it, and it turns failures into messages rather than exceptions.
 */
#include "AppFolders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace sentrovel {

namespace fs = std::filesystem;

std::optional<fs::path> dataFolderFromEnvironment() {
    // An empty variable counts as unset, so HOME is tried next.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0')
        return fs::path(xdg) / "Morvena/";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return fs::path(home) / ".local/share/Morvena/";
    return std::nullopt;
}

namespace {

// The data folder and an empty Engine.ini in it, unless they are there; empty, or why not.
std::string createEngineIni(const AppFolders& folders) {
    std::error_code error;
    // The error_code overload reports a failure instead of throwing; a folder that already exists
    // is not an error.
    fs::create_directories(folders.data, error);
    if (error)
        return "Cannot create folder \"" + folders.data.string() + "\". " + error.message();
    const fs::path ini = folders.engineIni();
    if (fs::exists(ini))
        return {};
    // O_EXCL makes the create fail rather than open a file made after the exists check; the new
    // file gets owner-only permissions, less any umask bits, and is closed empty.
    const int fd = ::open(ini.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return "Unable to write to " + ini.string() + ". " + std::strerror(errno);
    ::close(fd);
    return {};
}

} // namespace

AppFolders chooseAppFolders(const fs::path& applicationFolder, const fs::path& dataFolder,
                            std::string* problem) {
    AppFolders folders{applicationFolder, dataFolder, {}};
    if (fs::exists(applicationFolder / "Engine.ini")) {
        folders.configuration = applicationFolder;
        return folders;
    }
    folders.configuration = dataFolder;
    std::string failure = createEngineIni(folders);
    // On the application-folder path above, problem is left as it was; here it is always set, to
    // empty on success.
    if (problem != nullptr)
        *problem = std::move(failure);
    return folders;
}

} // namespace sentrovel
