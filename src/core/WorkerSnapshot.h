#pragma once

#include "EngineSettings.h"
#include "SiteNameTable.h"

#include <string>

namespace sentrovel {

// What connection threads read of the engine, copied whole. The engine makes a new
// one on the main thread whenever a part of it changes and swaps it in; a request
// keeps the one it took, so it never sees half of a change.
struct WorkerSnapshot {
    FolderSettings folders;
    std::string localAddress;
    std::string publicAddress; // the last one the central server reported; empty before
    long authMode = keys::AuthMode.fallback;
    bool videoRelay = keys::VideoRelay.fallback != 0; // the video page over plain HTTP through the engine
    SiteNameTable siteNames;
};

} // namespace sentrovel
