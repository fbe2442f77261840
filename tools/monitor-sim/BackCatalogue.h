#pragma once

#include "base/Clock.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace sentrovel::sim {

// Stored snapshots of one site going back in time from the newest, one every
// period, as if the monitoring component had been running all along.
struct BackCatalogue {
    std::filesystem::path snapsFolder;
    int site = 1;
    std::size_t count = 0;
    WallTime newest;
    std::chrono::seconds every{60};
    bool thumbnails = true;
};

// Every snapshot is a hard link to the same picture (and thumbnail), so a
// million of them take seconds and almost no disk; names that already exist
// are left alone. Returns how many snapshots were made.
std::size_t fillLinked(const BackCatalogue& catalogue, const std::string& picture,
                       const std::string& thumbnail);

// Every snapshot gets its own picture from draw(time) (full, thumbnail):
// slower, but each shows its own time stamp.
struct DrawnPictures {
    std::string full, thumbnail;
};
std::size_t fillDrawn(const BackCatalogue& catalogue, const std::function<DrawnPictures(WallTime)>& draw);

} // namespace sentrovel::sim
