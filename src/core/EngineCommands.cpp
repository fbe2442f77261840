/*
 * Turns the controls of the main window and the settings dialog into calls on the engine. Every
 * command that changes something runs inside carryOut, which turns any std::exception into a
 * logged report and a shell warning. A setting is changed in two steps: edit settingsToChange(),
 * then call applySettings with flags that name what to refresh and whether to save. When the IP
 * checkout or language subsystem is absent, the command does nothing and answers a neutral value.
 * selectLanguage catches errors itself, so it can hand the error text back to its caller.
 */
#include "EngineCommands.h"

#include "Engine.h"
#include "base/MainThreadOnly.h"
#include "base/TextArguments.h"

#include <utility>

namespace sentrovel {

// A command never lets an exception through to the window that called it. The log keeps the
// English line; the window tells a refused write in the interface language.
template <typename Command> void EngineCommands::carryOut(Command&& command) {
    assertMainThread();
    try {
        command();
    } catch (const ProfileWriteError& error) {
        engine_.reportError(error);
        engine_.shell().warn(withArguments(engine_.text("svb_ErrorWriteFile"), {error.path().string()}));
    } catch (const std::exception& error) {
        engine_.reportError(error);
        engine_.shell().warn(error.what());
    }
}

void EngineCommands::toggleWebServer() {
    carryOut([this] {
        EngineSettings& settings = engine_.settingsToChange();
        // Only the in-memory flag is inverted here; applySettings with WebServerState then starts
        // or stops the server to match.
        settings.httpServerActive = !settings.httpServerActive;
        engine_.applySettings(ApplyFlag::WebServerState | ApplyFlag::WriteSettings);
    });
}

bool EngineCommands::checkIpNow() {
    // Stays false when there is no checkout subsystem or when carryOut caught an exception from
    // checkNow.
    bool started = false;
    carryOut([&] {
        if (IpCheckoutControl* checkout = engine_.services().ipCheckout)
            started = checkout->checkNow();
    });
    return started;
}

void EngineCommands::clearLogView() {
    engine_.state().clearMemo();
}

std::optional<IpCheckoutFieldError> EngineCommands::applyIpCheckout(const IpCheckoutFields& fields) {
    IpCheckoutReading reading = readIpCheckoutFields(fields);
    if (reading.error)
        return reading.error;
    // The periods are bounded before they are stored, so the re-armed checkout and the saved file
    // get the same values; with no floor in the options, each key's own minimum and maximum apply.
    reading.settings.raiseToMinimums(engine_.options().ipCheckPeriodFloor);
    carryOut([&] {
        engine_.settingsToChange().ipCheck = reading.settings;
        engine_.applySettings(ApplyFlag::RearmIpCheckout | ApplyFlag::WriteSettings);
    });
    // Also answered when carryOut caught a failure: that failure was already shown as a warning,
    // not as a field error.
    return std::nullopt;
}

void EngineCommands::undoIpCheckout() {
    // No WriteSettings flag: the engine's unchanged values are applied again and nothing is saved.
    carryOut([this] { engine_.applySettings(ApplyFlag::RearmIpCheckout); });
}

IpCheckoutFields EngineCommands::ipCheckoutFields() const {
    return sentrovel::ipCheckoutFields(engine_.settings().ipCheck);
}

void EngineCommands::applyOptions(const OptionsFields& fields) {
    carryOut([&] {
        // Stored as exactly 0 or 1, so a field value of 2 or -1 becomes 1.
        engine_.settingsToChange().authMode = fields.authMode == 0 ? 0 : 1;
        engine_.settingsToChange().videoRelay = fields.videoRelay;
        engine_.applySettings(ApplyFlag::AuthModeButtons | ApplyFlag::WriteSettings);
    });
}

void EngineCommands::undoAuthMode() {
    carryOut([this] { engine_.applySettings(ApplyFlag::AuthModeButtons); });
}

long EngineCommands::authMode() const {
    return engine_.authMode();
}

bool EngineCommands::videoRelay() const {
    return engine_.settings().videoRelay;
}

std::vector<QString> EngineCommands::languageNames() const {
    std::vector<QString> names;
    if (const LanguageControl* languages = engine_.services().language) {
        for (int index = 0; index < languages->languageCount(); ++index)
            names.push_back(languages->languageName(index));
    }
    return names;
}

int EngineCommands::selectedLanguage() const {
    const LanguageControl* languages = engine_.services().language;
    // Without a language subsystem the answer is 0, which is the built-in language's entry.
    return languages ? languages->selectedLanguageIndex() : 0;
}

std::optional<std::string> EngineCommands::selectLanguage(int position) {
    LanguageControl* languages = engine_.services().language;
    if (!languages)
        return std::nullopt;
    // Uses its own try instead of carryOut, so the message goes back to the caller instead of into
    // a shell warning.
    try {
        languages->selectLanguage(position);
        return std::nullopt;
    } catch (const std::exception& error) {
        engine_.reportError(error);
        return std::string(error.what());
    }
}

} // namespace sentrovel
