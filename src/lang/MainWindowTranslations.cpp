#include "MainWindowTranslations.h"

#include "CodePage.h"
#include "LanguageManager.h"
#include "core/Engine.h"
#include "core/IpStatusTable.h"

namespace sentrovel {

namespace {

// "Public IP: 1.2.3.4" -> ": 1.2.3.4", so the address survives the new word.
std::string fromFirstColon(const std::string& panel) {
    const auto colon = panel.find(':');
    return colon == std::string::npos ? std::string(": ") : panel.substr(colon);
}

} // namespace

MainWindowTranslations::MainWindowTranslations(LanguageManager& manager, MainWindowState& state)
    : manager_(manager), state_(state), controller_(manager, section) {
    controller_.addProperty(
        1, utf8ToUtf16(MainWindowState::designedCaption),
        [this](const std::u16string& caption) { state_.setCaption(manager_.toAnsi(caption)); });
    controller_.setOnLanguageChanged([this] { retranslate(); });
    controller_.activate();
}

std::string MainWindowTranslations::text(const char* constantName) const {
    return manager_.constantValue(constantName);
}

void MainWindowTranslations::retranslate() {
    state_.setCaption(" " + state_.caption() + "  " + programVersion);
    const bool running = state_.webServerRunning();
    state_.setWebServerState(running, text(running ? "svb_StopWebServer" : "svb_StartWebServer"));
    state_.setPanel(4, text(running ? "svb_WebServerStarted" : "svb_WebServerStopped"));
    state_.setPanel(5, text("svb_PublicIP") + fromFirstColon(state_.panel(5)));
    state_.setPanel(6, text("svb_LocalIP") + fromFirstColon(state_.panel(6)));
    state_.setGridRow(0, {text("svb_SessionDate"), "ID", "IP", text("svb_SessionPort"),
                          text("svb_SessionUser"), text("svb_SessionLast")});
    setIpStatusTexts();
}

void MainWindowTranslations::setIpStatusTexts() {
    IpStatusView status = state_.ipStatus();
    const IpStatusLook& look = ipStatusLook(status.code);
    status.caption = text(look.captionConstant);
    state_.setIpStatus(std::move(status));
    state_.setPanel(3, text(look.panelConstant));
}

} // namespace sentrovel
