#include "core/MainWindowState.h"

#include <gtest/gtest.h>

namespace sentrovel {
namespace {

// What a view receives: each change with its payload, in order.
struct Recorded {
    explicit Recorded(MainWindowState& state) {
        QObject::connect(&state, &MainWindowState::logLineAppended,
                         [this](const std::string& line) { events.push_back("append " + line); });
        QObject::connect(&state, &MainWindowState::memoTrimmed,
                         [this](int count) { events.push_back("trim " + std::to_string(count)); });
        QObject::connect(&state, &MainWindowState::memoCleared, [this] { events.push_back("clear"); });
        QObject::connect(&state, &MainWindowState::gridRowChanged,
                         [this](int row, const MainWindowState::GridRow& cells) {
                             events.push_back("row " + std::to_string(row) + " " + cells[0] + "|" + cells[1]);
                         });
        QObject::connect(&state, &MainWindowState::statusPanelChanged,
                         [this](int panel, const std::string& text) {
                             events.push_back("panel " + std::to_string(panel) + " " + text);
                         });
        QObject::connect(&state, &MainWindowState::webServerStateChanged,
                         [this](bool running, const std::string& hint) {
                             events.push_back(std::string(running ? "running " : "stopped ") + hint);
                         });
        QObject::connect(&state, &MainWindowState::ipStatusChanged, [this](const IpStatusView& status) {
            events.push_back("ip " + std::to_string(static_cast<int>(status.code)) + " " + status.caption);
        });
    }
    std::vector<std::string> events;
};

TEST(MainWindowState, EachChangeIsAnnouncedWithWhatChanged) {
    MainWindowState state;
    Recorded recorded(state);
    state.appendMemoLine("first");
    state.setGridCell(3, 1, "session-id");
    state.setPanel(5, "Public IP: 203.0.113.7");
    state.setWebServerState(true, "Stop web server");
    state.setIpStatus({IpStatusCode::Updated, "UPDATED", 0x8000, 0, {}, {}, {}, {}});
    state.clearMemo();
    const std::vector<std::string> expected = {"append first",
                                               "row 3 |session-id",
                                               "panel 5 Public IP: 203.0.113.7",
                                               "running Stop web server",
                                               "ip 1 UPDATED",
                                               "clear"};
    EXPECT_EQ(recorded.events, expected);
    EXPECT_TRUE(state.memoLines().empty());
    EXPECT_TRUE(state.webServerRunning());
}

TEST(MainWindowState, TheMemoKeepsTheNewest201LinesAndSaysWhichLeft) {
    MainWindowState state;
    for (int i = 0; i < 201; ++i)
        state.appendMemoLine("line " + std::to_string(i));
    Recorded recorded(state);
    state.appendMemoLine("line 201");
    EXPECT_EQ(recorded.events, (std::vector<std::string>{"trim 1", "append line 201"}));
    ASSERT_EQ(state.memoLines().size(), 201u);
    EXPECT_EQ(state.memoLines().front(), "line 1");
    EXPECT_EQ(state.memoLines().back(), "line 201");
}

} // namespace
} // namespace sentrovel
