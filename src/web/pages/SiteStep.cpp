/*
 * Turns one site request into a new session position and a status text. `applyCommand` runs first:
 * it takes the optional "at" position, changes mode or scripts, parses a search and picks a
 * `SnapshotStep`. `takeSiteStep` then reads the display mode after that command, resolves the
 * last-taken and navigation steps against the snapshot index, and chooses the status for the steps
 * that left it open. The outcome holds the image name for the final position.
 */
#include "SiteStep.h"

#include "IntegerText.h"
#include "NavigateSnapshot.h"
#include "ParseSearchDateTime.h"
#include "SnapshotNaming.h"

namespace sentrovel {

namespace {

// Language constants of status texts, shared by `applyCommand` and `takeSiteStep`.
constexpr const char* statusLastTaken = "svb_HTML_Lasttaken";
constexpr const char* statusSearchSuccessful = "svb_HTML_Searchsuccesful";
constexpr const char* statusSearchError = "svb_HTML_Errorsearching";
constexpr const char* statusHistory = "svb_HTML_History";

// A step with its status; a null status means `takeSiteStep` chooses it after navigating.
struct CommandChoice {
    SnapshotStep step;
    const char* status; // for the steps that keep the position
};

void setMode(DisplayMode mode, SiteSessionValues& session) {
    // The mode's own value ("1" for thumbs) is stored, so a later `displayModeOf` reads the new
    // mode.
    session.thumbs = valuesOf(mode).thumbsValue;
    // The live picture stays live in the other mode.
    const auto& other = valuesOf(mode == DisplayMode::Thumbs ? DisplayMode::Snaps : DisplayMode::Thumbs);
    // Only the other mode's live marker is swapped; a time stamp stays as it is.
    if (session.current == other.liveMarker)
        session.current = valuesOf(mode).liveMarker;
}

// Accepts either mode's marker, since an address or session may carry the marker of the mode it
// was made in.
bool isLiveMarker(std::string_view position) {
    return position == valuesOf(DisplayMode::Snaps).liveMarker ||
           position == valuesOf(DisplayMode::Thumbs).liveMarker;
}

// Takes the position the request names, the live marker in the session's mode.
void placeAt(std::string_view at, SiteSessionValues& session) {
    // The marker is rewritten to the session's current mode, so a later `setMode` finds and
    // converts it.
    session.current = isLiveMarker(at) ? valuesOf(displayModeOf(session.thumbs)).liveMarker : std::string(at);
}

// Applies the command's side effects and chooses the step.
CommandChoice applyCommand(const SiteStepRequest& request, SiteSessionValues& session, const Clock& clock) {
    const std::string_view command = request.command;
    // "at" is placed before the command runs, so any command steps from the page's own position
    // and not the session's.
    if (request.at) {
        // An unusable "at" leaves the session untouched and ends the request, whatever the
        // command.
        if (!isPositionText(*request.at))
            return {SnapshotStep::StepKeep, statusSearchError};
        placeAt(*request.at, session);
        // The address alone shows the moment it names.
        if (command.empty())
            return {SnapshotStep::StepKeep, isLiveMarker(session.current) ? statusLastTaken : statusHistory};
    }
    // Scripts are stored as "1" or "0" and keep the position.
    if (command == "disablescripts" || command == "enablescripts") {
        const bool on = command == "enablescripts";
        session.scripts = on ? "1" : "0";
        return {SnapshotStep::StepKeep, on ? "svb_HTML_Scriptsenabled" : "svb_HTML_Scriptsdisabled"};
    }
    if (command == "search") {
        const std::string found = parseSearchDateTime(session.current, request.datetime, clock);
        // On a failed parse `current` is left unchanged.
        if (found == searchError)
            return {SnapshotStep::StepKeep, statusSearchError};
        // The found stamp becomes the start of the `StepSearch` navigation in `takeSiteStep`.
        session.current = found;
        return {SnapshotStep::StepSearch, nullptr};
    }
    if (command == "modethumbs" || command == "modesnaps") {
        const bool thumbs = command == "modethumbs";
        setMode(thumbs ? DisplayMode::Thumbs : DisplayMode::Snaps, session);
        return {SnapshotStep::StepKeep, thumbs ? "svb_HTML_Thumbsmode" : "svb_HTML_Snapsmode"};
    }
    if (command == "prevsnap")
        return {SnapshotStep::StepPrevious, nullptr};
    if (command == "nextsnap")
        return {SnapshotStep::StepNext, nullptr};
    if (command == "prevday")
        return {SnapshotStep::StepPreviousDay, nullptr};
    if (command == "nextday")
        return {SnapshotStep::StepNextDay, nullptr};
    // Any other command text, including an empty one without "at", returns to the live picture.
    return {SnapshotStep::StepLastTaken, statusLastTaken};
}

} // namespace

SiteStepOutcome takeSiteStep(const SiteStepRequest& request, SiteSessionValues& session,
                             SnapshotFolderIndex& snaps, const Clock& clock) {
    const int site = siteNumberOf(request.index);
    const CommandChoice choice = applyCommand(request, session, clock);
    // Read after `applyCommand`, so a mode command is already reflected in the mode and marker.
    const DisplayMode mode = displayModeOf(session.thumbs);
    const std::string_view marker = valuesOf(mode).liveMarker;

    const char* status = choice.status;
    // The last-taken step needs no index lookup: the position is just the mode's live marker.
    if (choice.step == SnapshotStep::StepLastTaken) {
        session.current = marker;
    } else if (choice.step != SnapshotStep::StepKeep) {
        session.current = navigateSnapshot(snaps, site, choice.step, mode, session.current, clock);
        // The status depends on where navigation landed: reaching the live marker reads as last
        // taken even after a search, for example.
        status = session.current == marker                 ? statusLastTaken
                 : choice.step == SnapshotStep::StepSearch ? statusSearchSuccessful
                                                           : statusHistory;
    }
    return {choice.step, site, mode, status, snapshotImageName(request.index, session.current)};
}

} // namespace sentrovel
