#pragma once

#include "IpCheckoutFields.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace sentrovel {

class Engine;

// The operations behind the controls of the main window and the settings dialog,
// as plain calls on the main thread. A window calls them and shows what the
// engine then announces (MainWindowState, EngineEvents); none throws: a failure
// (a save that could not be written, say) is logged and shown as a warning.
// What the "Options" tab applies (the language is switched at once, without Apply).
struct OptionsFields {
    long authMode = 0;
    bool videoRelay = false;
};

class EngineCommands {
public:
    explicit EngineCommands(Engine& engine) : engine_(engine) {}

    // The web server button: inverts HTTPServerActive, starts or stops the server
    // to match and saves the settings. A start that fails leaves the flag off, saved off.
    void toggleWebServer();
    // "Check now": one IP check at once (it also leaves the checkout timer armed);
    // false when a check already waits for the central server.
    bool checkIpNow();
    // A double-click on the log: empties the memo, the log file is untouched.
    void clearLogView();

    // "IP Checkout" Apply: all four fields are checked first; a field in error changes
    // nothing, in memory or on disk, and is answered. Otherwise the periods (seconds
    // times 1000, raised to their minimums) and the switch are taken over, the checkout
    // is re-armed and the settings saved; the tab is then refilled (settingsChanged with RearmIpCheckout).
    std::optional<IpCheckoutFieldError> applyIpCheckout(const IpCheckoutFields& fields);
    // "IP Checkout" Undo: the tab is refilled with the engine's values and the checkout re-armed.
    void undoIpCheckout();
    // What the "IP Checkout" tab shows for the engine's values.
    IpCheckoutFields ipCheckoutFields() const;

    // "Options" Apply: the authentication mode (0 single, anything else double) and whether the
    // video page over plain HTTP gives the video through the engine; saved with the engine's
    // other settings (never the unapplied fields of the other tab).
    void applyOptions(const OptionsFields& fields);
    // "Options" Undo: the tab shows the engine's values again (settingsChanged with AuthModeButtons).
    void undoAuthMode();
    long authMode() const;
    bool videoRelay() const;

    // The language list, in list order, by display name.
    std::vector<QString> languageNames() const;
    // The entry the list shows as chosen: at start the one start-up took (even when
    // its file failed and the default language stayed), then the last one picked.
    int selectedLanguage() const;
    // Picks an entry and switches to its language at once (saved at shut-down);
    // the error text when its file cannot be loaded and the language stays.
    std::optional<std::string> selectLanguage(int position);

private:
    template <typename Command> void carryOut(Command&& command);

    Engine& engine_;
};

} // namespace sentrovel
