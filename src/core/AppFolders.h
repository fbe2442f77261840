#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace sentrovel {

// The three folders fixed while the main window is created.
struct AppFolders {
    std::filesystem::path application;   // the program's own folder, made the working directory
    std::filesystem::path data;          // the user's application-data folder + "Morvena/"
    std::filesystem::path configuration; // where Engine.ini is read and written

    std::filesystem::path engineIni() const { return configuration / "Engine.ini"; }
};

// $XDG_DATA_HOME, else ~/.local/share, + "Morvena/"; none when neither can be found.
std::optional<std::filesystem::path> dataFolderFromEnvironment();

// Fixes the folders: Engine.ini in the application folder wins; otherwise the
// data folder holds it, and a fresh machine gets the data folder (with its
// parents) and an empty Engine.ini. When they cannot be created, `problem` (if
// given) says why and the folders are answered all the same: start-up goes on.
AppFolders chooseAppFolders(const std::filesystem::path& applicationFolder,
                            const std::filesystem::path& dataFolder, std::string* problem = nullptr);

} // namespace sentrovel
