#pragma once

#include "MainWindowFacts.h"
#include "MainWindowState.h"

#include <QObject>
#include <functional>
#include <string>
#include <string_view>

namespace sentrovel {

// Turns the engine's facts into the main window's words: the caption, the status
// bar panels, the sessions grid, the IP status's caption, picture and colour and
// the web server button's hint. It shows each fact again when it changes, and every
// text made of words when the language switches; the window's texts are never read
// back. Main thread only.
class MainWindowPresenter {
public:
    // The text of a language constant in the current language.
    using TextLookup = std::function<std::string(std::string_view constantName)>;

    // The status bar's panels.
    enum class Panel : int { IpStatus = 3, WebServer = 4, PublicAddress = 5, LocalAddress = 6 };

    // Shows the caption at once; the other texts keep their designed words until their fact changes.
    MainWindowPresenter(const MainWindowFacts& facts, MainWindowState& state, TextLookup text);
    MainWindowPresenter(const MainWindowPresenter&) = delete;
    MainWindowPresenter& operator=(const MainWindowPresenter&) = delete;

    // The window's title in the current language; the caption wraps it with the version.
    void setTitle(std::string title);
    // The language switched: every text made of words is shown again.
    void retranslate();
    void showGridTitle();

    // " <title>  <version>".
    static std::string captionFor(const std::string& title);

private:
    std::string text(std::string_view constantName) const { return text_(constantName); }
    void setPanel(Panel panel, std::string text);
    void showCaption();
    void showWebServer();
    void showAddress(Panel panel, const char* labelConstant, const std::string& address);
    void showPublicAddress();
    void showLocalAddress();
    void showIpStatusWords();
    void showIpStatus();
    void showIpStatusTimes();
    void showSessionRow(int row);

    const MainWindowFacts& facts_;
    MainWindowState& state_;
    TextLookup text_;
    QObject connections_; // the facts' signals reach this presenter only while it lives
    std::string title_ = MainWindowState::designedCaption;
};

} // namespace sentrovel
