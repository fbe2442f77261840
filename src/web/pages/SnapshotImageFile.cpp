#include "SnapshotImageFile.h"

#include "core/MonitorFiles.h"

#include <string>

namespace sentrovel {

namespace {

bool staysInFolder(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos)
        return false;
    for (const auto& step : std::filesystem::path(name))
        if (step == "..")
            return false;
    return true;
}

} // namespace

std::optional<std::filesystem::path> snapshotImageFile(std::string_view name, DisplayMode mode,
                                                       const SnapshotFolders& folders) {
    if (!staysInFolder(name))
        return std::nullopt;
    if (name.find(valuesOf(mode).liveMarker) != std::string_view::npos)
        return folders.web / name;
    if (mode == DisplayMode::Thumbs)
        return folders.snaps / monitor::thumbFolderName / name;
    return folders.snaps / name;
}

std::filesystem::path blankImageFile(const std::filesystem::path& htmlFolder, DisplayMode mode) {
    return htmlFolder / (std::string("blank_") + valuesOf(mode).liveMarker + ".jpg");
}

} // namespace sentrovel
