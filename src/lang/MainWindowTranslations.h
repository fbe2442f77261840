#pragma once

#include "WindowTranslator.h"
#include "core/MainWindowState.h"

namespace sentrovel {

class LanguageManager;

// The main window's link to the languages: its caption as translatable
// property 1 (the desktop shell adds its widgets' properties to the same
// controller), and the handler that re-sets the texts the program builds from
// constants in the engine's main-window state.
class MainWindowTranslations {
public:
    static constexpr const char* section = "Form_SVL_Principal";

    // Registers the window with the manager.
    MainWindowTranslations(LanguageManager& manager, MainWindowState& state);

    WindowTranslator& controller() { return controller_; }

private:
    void retranslate();
    void setIpStatusTexts();
    std::string text(const char* constantName) const;

    LanguageManager& manager_;
    MainWindowState& state_;
    WindowTranslator controller_;
};

} // namespace sentrovel
