#pragma once

#include "DisplayMode.h"
#include "SnapshotFolderIndex.h"
#include "SnapshotStep.h"
#include "base/Clock.h"

#include <optional>
#include <string>
#include <string_view>

namespace sentrovel {

// The query parameters of a site page or image request, as received.
struct SiteStepRequest {
    std::string_view index;
    std::string_view command;
    std::string_view datetime;
    // "at": the position the page shows, which the step starts from instead of the session's,
    // so each tab and each address keeps its own place. Absent: the session's position.
    std::optional<std::string_view> at;
};

// The session values a site request reads and changes.
struct SiteSessionValues {
    std::string current; // "Current": a time stamp or a live marker
    std::string thumbs;  // "Thumbs": "1" thumbs mode
    std::string scripts; // "Scripts": "1" page scripts on
};

struct SiteStepOutcome {
    SnapshotStep step;
    int site;
    DisplayMode mode;           // after a mode command
    const char* statusConstant; // language constant of the status text
    std::string imageName;      // the snapshot image name of the new position
};

// One step of a site request: applies the command to the session values
// (position, mode, scripts) and tells what the page or image shows. With a valid "at" and no
// command the page shows that position; an "at" that names no position is refused like a
// search text that names no time: the session's position is kept.
SiteStepOutcome takeSiteStep(const SiteStepRequest& request, SiteSessionValues& session,
                             SnapshotFolderIndex& snaps, const Clock& clock);

} // namespace sentrovel
