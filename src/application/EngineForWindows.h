#pragma once

#include <string>
#include <string_view>

namespace sentrovel {

class AdminPanel;
class EngineCommands;
class EngineEvents;
class LanguageManager;
class MainWindowState;
class UsersModel;
class WindowTranslator;

// What the desktop windows may reach of the engine, all on the main thread: the state they show
// and its signals (read only), the commands behind their controls, the language texts, the close
// paths. The windows include this and the headers of what they use, never the engine or its
// subsystems, so no window can write what only the engine's commands may.
class EngineForWindows {
public:
    // The main window's state and the engine's other signals, to show and follow.
    virtual const MainWindowState& mainWindow() const = 0;
    virtual const EngineEvents& events() const = 0;

    // The commands behind the controls.
    virtual EngineCommands& commands() = 0;
    virtual AdminPanel& admin() = 0;
    virtual UsersModel& users() = 0;

    // The languages, where windows register their translatable texts, and the main window's own.
    virtual LanguageManager& languages() = 0;
    virtual WindowTranslator& mainWindowTranslator() = 0;
    // The text of a language constant in the interface language.
    virtual std::string text(std::string_view constantName) const = 0;

    // The close paths: the main window's close (to the tray, unless a real close was asked for),
    // the tray's Close, the end of the desktop session; and whether shut-down has already run.
    virtual void closeMainWindow() = 0;
    virtual void requestClose() = 0;
    virtual void endSession() = 0;
    virtual bool hasShutDown() const = 0;

protected:
    ~EngineForWindows() = default;
};

} // namespace sentrovel
