#pragma once

#include "ApplyFlags.h"

#include <QObject>

namespace sentrovel {

// Changes of the engine that the windows follow, besides the main window's own
// state (MainWindowState announces its memo, grid, panels, IP status and web
// server button itself). Emitted on the main thread.
class EngineEvents : public QObject {
    Q_OBJECT

Q_SIGNALS:
    // A group of applySettings has been carried out. Group 4 comes before the check that switching the
    // checkout on runs, so the settings dialog shows the new periods while the check waits.
    void settingsChanged(sentrovel::ApplyFlag group);
    // serverUsersBusy: a server-accounts command waits for its reply (the users dialog is inert).
    void serverUsersBusyChanged(bool busy);
    // The interface language is now the language list's entry `index`.
    void languageSwitched(int index);
    // "Administrator view" checked or not; the administrator panel shown or hidden
    // (hidden: the view also empties its hidden access-code field).
    void adminViewChanged(bool on);
    void adminPanelShownChanged(bool shown);
};

} // namespace sentrovel
