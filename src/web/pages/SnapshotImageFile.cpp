#include "SnapshotImageFile.h"

#include "core/MonitorFiles.h"
#include "web/server/FolderPath.h"

#include <string>

namespace sentrovel {

bool isLivePictureName(std::string_view name, DisplayMode mode) {
    return name.find(valuesOf(mode).liveMarker) != std::string_view::npos;
}

std::optional<std::filesystem::path> snapshotImageFile(std::string_view name, DisplayMode mode,
                                                       const SnapshotFolders& folders) {
    if (!staysInFolder(name))
        return std::nullopt;
    if (isLivePictureName(name, mode))
        return folders.web / name;
    if (mode == DisplayMode::Thumbs)
        return folders.snaps / monitor::thumbFolderName / name;
    return folders.snaps / name;
}

std::filesystem::path blankImageFile(const std::filesystem::path& htmlFolder, DisplayMode mode) {
    return htmlFolder / (std::string("blank_") + valuesOf(mode).liveMarker + ".jpg");
}

} // namespace sentrovel
