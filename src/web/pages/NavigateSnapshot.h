#pragma once

#include "DisplayMode.h"
#include "SnapshotFolderIndex.h"
#include "SnapshotNameSet.h"
#include "SnapshotStep.h"
#include "base/Clock.h"

#include <string>
#include <string_view>

namespace sentrovel {

// The new position of a navigated step: the time stamp of the chosen stored
// snapshot of the site, or the live marker of the mode when there is none to
// go to. The day steps move the position's date (today's from the live
// picture); a position whose date is no date throws std::invalid_argument.
std::string navigateSnapshot(const SnapshotNameSet& names, int site, SnapshotStep step, DisplayMode mode,
                             std::string_view position, const Clock& clock);

// The same, on the folder's names as they are now.
std::string navigateSnapshot(SnapshotFolderIndex& folder, int site, SnapshotStep step, DisplayMode mode,
                             std::string_view position, const Clock& clock);

} // namespace sentrovel
