/*
 * Tests how MainWindowRequestChannel brings session activity, recorded from any thread, onto the
 * main window's grid. The channel's timer, run by the Qt event loop every period, applies what
 * recordActivity has gathered, so tests pump events to let it fire. Rows are made with NewRow and
 * freed with ClearRow through send. stopShowingActivity and startShowingActivity hold back and
 * resume the updates.
 */
#include "core/EventLog.h"
#include "core/MainWindowPresenter.h"
#include "support/QtApp.h"
#include "web/server/MainWindowRequest.h"

#include <gtest/gtest.h>
#include <thread>

namespace sentrovel {
namespace {

using namespace std::chrono_literals;

class SessionActivity : public ::testing::Test {
protected:
    SessionActivity() { channel.startShowingActivity(); }

    // Builds an UpdateRow request stamped with the clock's time; its port "5000" shows in grid
    // column 3.
    MainWindowRequest update(int row, const char* id, const char* user) {
        MainWindowRequest u;
        u.kind = MainWindowRequest::Kind::UpdateRow;
        u.Row = row;
        u.SessionID = id;
        u.User = user;
        u.Port = "5000";
        u.LastAccess = clock.now();
        return u;
    }
    // send returns the grid row given to the new session, 1 for the first.
    int newRow(const char* id) {
        MainWindowRequest row;
        row.kind = MainWindowRequest::Kind::NewRow;
        row.SessionID = id;
        row.Started = clock.now();
        return channel.send(row);
    }
    // For what must not show: a few of the channel's periods pass with the events handled.
    void waitPeriods(int periods) {
        // Polls events in 5 ms slices for the whole span, so any due timer gets its chance to
        // fire.
        const auto until = std::chrono::steady_clock::now() + periods * period;
        while (std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // For what must show: a loaded machine may run the channel's timer late, so wait for the row.
    bool waitForUser(int row, const char* user) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // Column 4 of the grid row holds the user name.
        while (window.gridRow(row)[4] != user) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    static constexpr std::chrono::milliseconds period{20};
    QCoreApplication& app = test::qtApp(); // before the channel's timer

    ManualClock clock{std::chrono::system_clock::now()};
    MainWindowFacts facts;
    MainWindowState window;
    MainWindowPresenter presenter{facts, window, [](std::string_view name) { return std::string(name); }};
    EventLog log{clock, window, [] { return false; }};
    MainThreadSync sync;
    MainWindowRequestChannel channel{sync, facts, log, period};
};

TEST_F(SessionActivity, LatestActivityOfARowIsShownWithinThePeriod) {
    const int row = newRow("SESSIONA");
    // ann then bob are recorded from another thread; the later one must be what the row finally
    // shows.
    ASSERT_EQ(row, 1);
    std::thread request([&] {
        channel.recordActivity(update(row, "SESSIONA", "ann"));
        channel.recordActivity(update(row, "SESSIONA", "bob"));
    });
    request.join();
    EXPECT_TRUE(waitForUser(row, "bob")) << window.gridRow(row)[4];
    EXPECT_EQ(window.gridRow(row)[3], "5000");
}

TEST_F(SessionActivity, ActivityOfAnEndedSessionNeverReachesItsFormerRow) {
    const int row = newRow("SESSIONA");
    channel.recordActivity(update(row, "SESSIONA", "ann"));
    MainWindowRequest clear;
    clear.kind = MainWindowRequest::Kind::ClearRow;
    clear.Row = row;
    channel.send(clear);
    // The freed row goes to the next session, so an update still held for SESSIONA would land on
    // SESSIONB's row.
    ASSERT_EQ(newRow("SESSIONB"), row) << "the next session takes the freed row";
    waitPeriods(5);
    EXPECT_EQ(window.gridRow(row)[1], "SESSIONB");
    EXPECT_EQ(window.gridRow(row)[4], "") << "the ended session's user is not shown on its successor's row";
}

TEST_F(SessionActivity, NothingIsShownWhileActivityIsStopped) {
    const int row = newRow("SESSIONA");
    channel.recordActivity(update(row, "SESSIONA", "ann"));
    channel.stopShowingActivity();
    EXPECT_FALSE(channel.showsActivity());
    // This is checked before any events are processed, so the stop itself applied the update
    // recorded before it.
    EXPECT_EQ(window.gridRow(row)[4], "ann") << "what came before the stop is shown";
    channel.recordActivity(update(row, "SESSIONA", "bob"));
    waitPeriods(5);
    EXPECT_EQ(window.gridRow(row)[4], "ann");
    channel.startShowingActivity();
    EXPECT_TRUE(waitForUser(row, "bob")) << window.gridRow(row)[4];
}

} // namespace
} // namespace sentrovel
