/*
 * Checks how MainWindowPresenter turns changes in MainWindowFacts into the text and looks held by
 * MainWindowState, and which signals the state emits, with what payload and in what order.
 * Recorded flattens every signal into one string, so a whole sequence of changes can be compared
 * in one check. englishText supplies the words the presenter looks up by constant name. The memo's
 * limit of 201 lines and the bounds of the session grid are checked as well.
 */
#include "base/DateTimeText.h"
#include "core/MainWindowPresenter.h"

#include <gtest/gtest.h>
#include <map>

namespace sentrovel {
namespace {

// What a view receives: each change with its payload, in order.
struct Recorded {
    // Only signals emitted after construction are recorded, which is why the memo test attaches it
    // after filling the memo.
    explicit Recorded(MainWindowState& state) {
        QObject::connect(&state, &MainWindowState::logLineAppended,
                         [this](const std::string& line) { events.push_back("append " + line); });
        QObject::connect(&state, &MainWindowState::memoTrimmed,
                         [this](int count) { events.push_back("trim " + std::to_string(count)); });
        QObject::connect(&state, &MainWindowState::memoCleared, [this] { events.push_back("clear"); });
        QObject::connect(&state, &MainWindowState::gridRowChanged,
                         [this](int row, const MainWindowState::GridRow& cells) {
                             // Only the first two cells are recorded: in the first test the start
                             // time cell is empty and the second holds the session id, giving "row
                             // 3 |session-id".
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

// The default language's words for the constants the presenter uses.
std::string englishText(std::string_view name) {
    // A name that is not in the table comes back unchanged, so a constant with no entry shows up
    // as its own name in the expected events.
    static const std::map<std::string_view, std::string> words{
        {"svb_PublicIP", "Public IP"},
        {"svb_LocalIP", "Local IP"},
        {"svb_StopWebServer", "Stop web server"},
        {"svb_StartWebServer", "Start web server"},
        {"svb_WebServerStarted", "Web server: Started"},
        {"svb_WebServerStopped", "Web server: Stopped"},
        {"svb_UPDATED", "UPDATED"},
        {"svb_IPstatusUpdated", "IP status: Updated"},
    };
    const auto found = words.find(name);
    return found == words.end() ? std::string(name) : found->second;
}

TEST(MainWindowState, EachFactIsShownInWordsAndAnnouncedWithWhatChanged) {
    MainWindowFacts facts;
    MainWindowState state;
    MainWindowPresenter presenter(facts, state, englishText);
    Recorded recorded(state);
    state.appendMemoLine("first");
    SessionRowFacts session;
    session.sessionId = "session-id";
    facts.setSessionRow(3, session);
    facts.setPublicAddress("203.0.113.7");
    facts.setWebServerRunning(true);
    facts.setIpStatusCode(IpStatusCode::Updated);
    state.clearMemo();
    // Each fact yields its events in a fixed order: the public address fills panel 5, a running
    // web server changes the button hint and then panel 4, and the IP status emits twice, first
    // with code 0 and the caption CHECKING, then with the new code, before panel 3 changes.
    const std::vector<std::string> expected = {"append first",
                                               "row 3 |session-id",
                                               "panel 5 Public IP: 203.0.113.7",
                                               "running Stop web server",
                                               "panel 4 Web server: Started",
                                               "ip 0 CHECKING", // the picture and colour first
                                               "ip 1 UPDATED",
                                               "panel 3 IP status: Updated",
                                               "clear"};
    EXPECT_EQ(recorded.events, expected);
    EXPECT_TRUE(state.memoLines().empty());
    EXPECT_TRUE(state.webServerRunning());
    EXPECT_EQ(state.ipStatus().colour, ipStatusLook(IpStatusCode::Updated).colour);
    EXPECT_EQ(state.ipStatus().pictureIndex, ipStatusLook(IpStatusCode::Updated).pictureIndex);
}

TEST(MainWindowState, ASessionRowShowsItsTimesInGridFormAndAFreedRowIsEmpty) {
    MainWindowFacts facts;
    MainWindowState state;
    MainWindowPresenter presenter(facts, state, englishText);
    const WallTime started = std::chrono::sys_days(std::chrono::year(2026) / 12 / 13) + std::chrono::hours(9);
    facts.setSessionRow(
        1, {started, "ABCDEFGHIJKLMNO", "192.0.2.1", "51234", "ann", started + std::chrono::minutes(5)});
    // Both time cells go through gridDateTimeText, so this check holds whatever format that
    // function uses.
    EXPECT_EQ(state.gridRow(1),
              (MainWindowState::GridRow{gridDateTimeText(started), "ABCDEFGHIJKLMNO", "192.0.2.1", "51234",
                                        "ann", gridDateTimeText(started + std::chrono::minutes(5))}));
    // A default SessionRowFacts empties every cell of the row rather than leaving the old text in
    // place.
    facts.setSessionRow(1, {});
    EXPECT_EQ(state.gridRow(1), MainWindowState::GridRow{});
    // Valid rows run from 1 to lastSessionRow; a row on either side of that range throws
    // std::out_of_range.
    EXPECT_THROW(facts.setSessionRow(0, {}), std::out_of_range) << "row 0 is the grid's title";
    EXPECT_THROW(facts.setSessionRow(MainWindowFacts::lastSessionRow + 1, {}), std::out_of_range);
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
