#pragma once

#include "EngineSettings.h"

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
    // Re-arms the checkout from the current periods and switch (may run a check at once).
    virtual void rearm() = 0;
    virtual void stopTimer() = 0;
    virtual void cutRequestInFlight() = 0;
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
    // Takes the stored id, else the system's language, else keeps the default.
    virtual void chooseAtStart(int storedLanguageId) = 0;
    virtual int currentLanguageId() const = 0;
    virtual std::string ConstantValue(std::string_view name) const = 0;
};

// The windows as the life cycle sees them: main window, tray, settings dialog, message boxes.
class ShellView {
public:
    virtual ~ShellView() = default;
    virtual void enableTray() = 0;
    virtual void showMainWindow() = 0;
    virtual void hideToTray() = 0;
    // Left and top as stored; none: the default corner of the screen.
    virtual void placeMainWindow(std::optional<long> left, std::optional<long> top) = 0;
    virtual std::pair<long, long> mainWindowPosition() const = 0;
    virtual void showAuthMode(long authMode) = 0;
    virtual void showIpCheckSettings(const IpCheckSettings& settings) = 0;
    virtual void resetSettingsGroups() = 0;
    // An operator warning with one OK button.
    virtual void warn(const std::string& text) = 0;
    // Leaves the event loop once shut-down is done.
    virtual void quit() = 0;
};

} // namespace sentrovel
