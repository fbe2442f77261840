#pragma once

#include "DisplayMode.h"
#include "http/FolderPath.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sentrovel {

// The two folders the monitoring component writes pictures into.
struct SnapshotFolders {
    std::filesystem::path snaps; // stored snapshots, thumbnails under "Thumb/"
    std::filesystem::path web;   // live pictures
};

// Whether a snapshot image name is the mode's live picture (it holds the mode's live marker);
// any other name is a stored snapshot.
bool isLivePictureName(std::string_view name, DisplayMode mode);

// The file of a snapshot image name (without a leading "/"), in the folder it is
// served from: a live picture when the name holds the mode's live marker,
// otherwise a stored snapshot, or its thumbnail in thumbs mode. None for a name
// that could leave the folders (an absolute name, a ".." step, a NUL character):
// it is answered as missing.
std::optional<FolderFile> snapshotImageFile(std::string_view name, DisplayMode mode,
                                            const SnapshotFolders& folders);

// The picture of the HTML folder sent in place of a missing snapshot image:
// "blank_now.jpg" or "blank_thu.jpg".
std::string blankImageName(DisplayMode mode);

} // namespace sentrovel
