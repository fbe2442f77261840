#pragma once

#include "InstallationStore.h"

#include <string>
#include <vector>

namespace sentrovel::sim {

// The page "/": one row per installation, with the link a remote user follows
// to reach the engine with its latest access key (one link per web account).
std::string installationsPage(const std::vector<Installation>& installations, int enginePort);

// The link to an engine's index page as the central server hands it out.
std::string engineLink(const Installation& installation, const std::string& user, int enginePort);

} // namespace sentrovel::sim
