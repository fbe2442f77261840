#pragma once

#include "TDKLanguageController.h"
#include "core/MainWindowState.h"

namespace sentrovel {

class TDKLanguageManager;

// The main window's link to the languages: its caption as translatable
// property 1 (the desktop shell adds its widgets' properties to the same
// controller), and the handler that re-sets the texts the program builds from
// constants in the engine's main-window state.
class MainWindowTranslations {
public:
    static constexpr const char* section = "Form_SVL_Principal";

    // Registers the window with the manager.
    MainWindowTranslations(TDKLanguageManager& manager, MainWindowState& state);

    TDKLanguageController& controller() { return controller_; }

private:
    void DKLanguageControllerMainLanguageChanged();
    void setIpStatusTexts();
    std::string text(const char* constantName) const;

    TDKLanguageManager& manager_;
    MainWindowState& state_;
    TDKLanguageController controller_;
};

} // namespace sentrovel
