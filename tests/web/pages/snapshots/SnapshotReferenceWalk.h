#pragma once

#include "base/Clock.h"
#include "web/pages/DisplayMode.h"
#include "web/pages/SnapshotStep.h"

#include <filesystem>
#include <string>

namespace sentrovel::test {

// The navigation step done the plain way, as the engine always did it: list
// the site's names of the folder, sort them, and walk them from the first one
// up to the stopping point. The index must give exactly its answers; it throws
// std::invalid_argument where a day step meets a position that is no date.
std::string referenceNavigate(const std::filesystem::path& snapsFolder, int site, SnapshotStep step,
                              DisplayMode mode, const std::string& position, const Clock& clock);

} // namespace sentrovel::test
