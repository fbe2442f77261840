#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace sentrovel {

// What the IP checkout reports for the main window's "IP Status" tab.
struct IpStatusView {
    int code = 0;
    std::string caption = "CHECKING";
    std::uint32_t colour = 415743; // an orange
    int pictureIndex = 0;
    std::string lastCheck, lastUpdate, lastError, lastException;
};

// The engine's own state that the main window shows: the caption, the log memo,
// the status bar panels, the sessions grid, the IP status and the web server button.
// Headless runs and tests read it directly; the window subscribes to changes.
// Main thread only.
class MainWindowState {
public:
    enum class Aspect { Caption, LogMemo, StatusPanel, SessionsGrid, IpStatus, WebServerButton };
    // index: the panel, or the grid row; -1 where it does not apply
    using Listener = std::function<void(Aspect aspect, int index)>;

    static constexpr const char* designedCaption = "Morvena - Sentrovel  ::";
    static constexpr std::size_t maxMemoLines = 201;
    static constexpr int panelCount = 7;
    static constexpr int gridRows = 21; // title row and 20 session rows
    static constexpr int gridColumns = 6;
    using GridRow = std::array<std::string, gridColumns>;

    void subscribe(Listener listener) { listeners_.push_back(std::move(listener)); }

    const std::string& caption() const { return caption_; }
    void setCaption(std::string text);

    const std::deque<std::string>& memoLines() const { return memo_; }
    void appendMemoLine(std::string line);
    void clearMemo();

    const std::string& panel(int index) const { return panels_.at(index); }
    void setPanel(int index, std::string text);

    const GridRow& gridRow(int row) const { return grid_.at(row); }
    void setGridRow(int row, GridRow cells);
    void setGridCell(int row, int column, std::string text);

    const IpStatusView& ipStatus() const { return ipStatus_; }
    void setIpStatus(IpStatusView status);

    bool webServerRunning() const { return webServerRunning_; }
    void setWebServerRunning(bool running);
    const std::string& webServerHint() const { return webServerHint_; }
    void setWebServerHint(std::string hint);

private:
    void notify(Aspect aspect, int index) const;

    std::vector<Listener> listeners_;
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
