#pragma once

#include <string_view>

namespace sentrovel {

// Full-size pictures ("snaps") or thumbnails ("thumbs"), chosen per session.
enum class DisplayMode { Snaps, Thumbs };

// What the site page and the image rule take from the display mode.
struct DisplayModeValues {
    const char* thumbsValue;     // the session value "Thumbs"
    const char* liveMarker;      // stands for the live picture in place of a time stamp
    const char* widthSnap;       // "%%WidthSnap"
    const char* heightSnap;      // "%%HeightSnap"
    const char* widthMap;        // "%%WidthMap"
    const char* commandMode;     // "%%CommandMode": the command that switches to the other mode
    const char* controlModeText; // language constant for "%%Lang_ControlMode"
};

inline const DisplayModeValues& valuesOf(DisplayMode mode) {
    static constexpr DisplayModeValues snaps{
        "0", "now", "640", "480", "320", "modethumbs", "svb_HTML_SetThumbsmode"};
    static constexpr DisplayModeValues thumbs{
        "1", "thu", "320", "240", "160", "modesnaps", "svb_HTML_SetSnapsmode"};
    return mode == DisplayMode::Thumbs ? thumbs : snaps;
}

// The session value "Thumbs" read as a mode: "1" is thumbs, anything else snaps.
inline DisplayMode displayModeOf(std::string_view thumbsValue) {
    return thumbsValue == "1" ? DisplayMode::Thumbs : DisplayMode::Snaps;
}

} // namespace sentrovel
