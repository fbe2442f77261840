#pragma once

#include "WindowTranslator.h"
#include "core/MainWindowPresenter.h"

namespace sentrovel {

class LanguageManager;

// The main window's link to the languages: its title as translatable property 1
// (the desktop shell adds its widgets' properties to the same controller), and a
// switch handed to the presenter, which words the engine's facts anew.
class MainWindowTranslations {
public:
    static constexpr const char* section = "Form_SVL_Principal";

    // Registers the window with the manager.
    MainWindowTranslations(LanguageManager& manager, MainWindowPresenter& presenter);

    WindowTranslator& controller() { return controller_; }

private:
    WindowTranslator controller_;
};

} // namespace sentrovel
