#pragma once

#include "base/Clock.h"

#include <string>

namespace sentrovel::sim {

// One picture of a site as a camera would see it at a given time: a scene
// that moves with the time and the time stamp written into the picture.
struct SitePictures {
    std::string full;      // 640x480 JPEG
    std::string thumbnail; // 320x240 JPEG
};

// Needs a QGuiApplication (fonts).
SitePictures drawSitePictures(int site, const std::string& name, WallTime time);

} // namespace sentrovel::sim
