/*
 * Picks the folder that serves a snapshot image name: live pictures from the web folder, stored
 * snapshots from snaps or its thumbnail subfolder.
 */
#include "SnapshotImageFile.h"

#include "core/MonitorFiles.h"

namespace sentrovel {

bool isLivePictureName(std::string_view name, DisplayMode mode) {
    return name.find(valuesOf(mode).liveMarker) != std::string_view::npos;
}

std::optional<FolderFile> snapshotImageFile(std::string_view name, DisplayMode mode,
                                            const SnapshotFolders& folders) {
    if (!staysInFolder(name))
        return std::nullopt;
    // Tested before the mode, so in thumbs mode too a live picture comes from the web folder, not
    // from the thumbnails.
    if (isLivePictureName(name, mode))
        return FolderFile{folders.web, std::string(name)};
    if (mode == DisplayMode::Thumbs)
        return FolderFile{folders.snaps / monitor::thumbFolderName, std::string(name)};
    return FolderFile{folders.snaps, std::string(name)};
}

std::string blankImageName(DisplayMode mode) {
    return std::string("blank_") + valuesOf(mode).liveMarker + ".jpg";
}

} // namespace sentrovel
