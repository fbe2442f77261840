/*
 * Binds the main window's title to translation ID 1 of Form_SVL_Principal, converting each text to
 * the current code page before the presenter shows it, and has the presenter reword itself after
 * every switch.
 */
#include "MainWindowTranslations.h"

#include "CodePage.h"
#include "LanguageManager.h"

namespace sentrovel {

MainWindowTranslations::MainWindowTranslations(LanguageManager& manager, MainWindowPresenter& presenter)
    : controller_(manager, section) {
    controller_.addProperty(
        1, utf8ToUtf16(MainWindowState::designedCaption),
        [&manager, &presenter](const std::u16string& title) { presenter.setTitle(manager.toAnsi(title)); });
    controller_.setOnLanguageChanged([&presenter] { presenter.retranslate(); });
    controller_.activate();
}

} // namespace sentrovel
