#pragma once

#include "IpStatusTable.h"
#include "base/Clock.h"

#include <QObject>
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace sentrovel {

// What the IP checkout reports for the main window's "IP Status" tab.
struct IpStatusView {
    IpStatusCode code = IpStatusCode::Checking;
    std::string caption = "CHECKING";
    std::uint32_t colour = 415743; // an orange
    int pictureIndex = 3;          // the checking picture, as the window is designed
    // When; the window writes them in the interface language.
    std::optional<WallTime> lastCheck, lastUpdate, lastError, lastException;
};

// What the main window shows, in words: the caption, the log memo, the status bar
// panels, the sessions grid, the IP status and the web server button. The log writes
// the memo; MainWindowPresenter writes everything else from the engine's facts
// (MainWindowFacts). Every change is announced with what changed, so a view updates
// one line, one row or one panel. Texts are the engine's 8-bit text (see
// LanguageManager::toUnicode). Main thread only.
class MainWindowState : public QObject {
    Q_OBJECT

public:
    static constexpr const char* designedCaption = "Morvena - Sentrovel  ::";
    static constexpr std::size_t maxMemoLines = 201;
    static constexpr int panelCount = 7;
    static constexpr int gridRows = 21; // title row and 20 session rows
    static constexpr int gridColumns = 6;
    using GridRow = std::array<std::string, gridColumns>;

    const std::string& caption() const { return caption_; }

    const std::deque<std::string>& memoLines() const { return memo_; }
    // Past 201 lines the oldest goes first (memoTrimmed), then the line is added (logLineAppended).
    void appendMemoLine(std::string line);
    void clearMemo();

    const std::string& panel(int index) const { return panels_.at(index); }
    const GridRow& gridRow(int row) const { return grid_.at(row); }
    const IpStatusView& ipStatus() const { return ipStatus_; }
    bool webServerRunning() const { return webServerRunning_; }
    const std::string& webServerHint() const { return webServerHint_; }

Q_SIGNALS:
    void captionChanged(const std::string& caption);
    void logLineAppended(const std::string& line);
    // The `count` oldest lines left the top of the memo.
    void memoTrimmed(int count);
    void memoCleared();
    void statusPanelChanged(int panel, const std::string& text);
    void gridRowChanged(int row, const sentrovel::MainWindowState::GridRow& cells);
    void ipStatusChanged(const sentrovel::IpStatusView& status);
    void webServerStateChanged(bool running, const std::string& hint);

private:
    // The words come from one place: the presenter turns the engine's facts into them.
    friend class MainWindowPresenter;
    void setCaption(std::string text);
    void setPanel(int index, std::string text);
    void setGridRow(int row, GridRow cells);
    void setIpStatus(IpStatusView status);
    // The web server button: its picture follows `running`, its hint is `hint`.
    void setWebServerState(bool running, std::string hint);

    std::string caption_ = designedCaption;
    std::deque<std::string> memo_;
    std::array<std::string, panelCount> panels_{
        "", "State", "", "IP status: Checking", "Web server: Stopped", "Public IP: ", "Local IP: "};
    std::array<GridRow, gridRows> grid_{};
    IpStatusView ipStatus_;
    bool webServerRunning_ = false;
    std::string webServerHint_ = "Start web server";
};

} // namespace sentrovel
