#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace sentrovel {

// What the life cycle asks of the subsystems built on the core. The program
// plugs in the real ones when it is assembled; each default below is what the
// engine does without that subsystem.

class WebServerControl {
public:
    virtual ~WebServerControl() = default;
    // Starts or stops the server to match `wanted`; answers whether it runs now.
    virtual bool setRunning(bool wanted) = 0;
};

class IpCheckoutControl {
public:
    virtual ~IpCheckoutControl() = default;
    // Re-arms the checkout from the current periods and switch, and runs a check at
    // once when it has just been switched on. `showSettings` runs once the interval
    // is set, before the timer runs and before that check (the dialog's fields are filled then).
    virtual void rearm(const std::function<void()>& showSettings) = 0;
    virtual void stopTimer() = 0;
    virtual void cutRequestInFlight() = 0;
    // "Check now": one run at once; false when a run already waits for the server.
    virtual bool checkNow() = 0;
};

class ServerAccountsControl {
public:
    virtual ~ServerAccountsControl() = default;
    virtual void loadOnce() = 0;
    virtual void cutRequestInFlight() = 0;
};

class LocalAccountsControl {
public:
    virtual ~LocalAccountsControl() = default;
    virtual void load() = 0;
    virtual void save() = 0;
};

class LanguageControl {
public:
    virtual ~LanguageControl() = default;
    // Takes the stored id, else the system's language, else keeps the default; the
    // entry taken becomes the list's selection even when its file fails (which throws).
    virtual void chooseAtStart(int storedLanguageId) = 0;
    virtual int currentLanguageId() const = 0;
    virtual std::string constantValue(std::string_view name) const = 0;
    // The web pages go out in UTF-8 whatever the language's code page: the constant's text in
    // UTF-8, an 8-bit text of the current code page in UTF-8 (a text that already is valid UTF-8
    // stays as it is), and the language's tag for the pages' lang attribute ("fr-FR").
    virtual std::string constantValueUtf8(std::string_view name) const = 0;
    virtual std::string toUtf8(std::string_view eightBitText) const = 0;
    virtual std::string languageTag() const = 0;
    // Moves whenever the language or its texts change, once the new texts are in place: what was
    // built from the texts while it read one number is true while it reads that number.
    virtual std::uint64_t textsVersion() const = 0;

    // The language list: entry 0 is the built-in language, then the language files.
    virtual int languageCount() const = 0;
    // The system's name of the language, in the user's interface language.
    virtual QString languageName(int index) const = 0;
    // The entry the settings dialog's list shows as chosen.
    virtual int selectedLanguageIndex() const = 0;
    // Chooses an entry (a position outside the list chooses entry 0) and switches to
    // it at once; throws, keeping the current language, when its file fails to load.
    virtual void selectLanguage(int position) = 0;
};

// The windows as the life cycle sees them: main window, tray and message boxes.
// Everything else they show comes from the engine's state and its change signals.
class ShellView {
public:
    virtual ~ShellView() = default;
    virtual void enableTray() = 0;
    virtual void showMainWindow() = 0;
    virtual void hideToTray() = 0;
    // Left and top as stored; none: the default corner of the screen.
    virtual void placeMainWindow(std::optional<long> left, std::optional<long> top) = 0;
    virtual std::pair<long, long> mainWindowPosition() const = 0;
    // An operator warning with one OK button (headless: standard error and the log).
    virtual void warn(const std::string& text) = 0;
};

} // namespace sentrovel
