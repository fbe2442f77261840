#pragma once

#include "base/Clock.h"
#include "core/EventLog.h"
#include "core/MainWindowFacts.h"
#include "http/MainThreadSync.h"

#include <QTimer>
#include <array>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace sentrovel {

// What a server thread asks of the main window: a sessions-grid row change or a thread log line.
struct MainWindowRequest {
    enum class Kind { NewRow, UpdateRow, LogLine, ClearRow };

    Kind kind = Kind::LogLine;
    int Row = 0;
    WallTime Started{};
    std::string SessionID;
    std::string Address;
    std::string Port;
    std::string User;
    WallTime LastAccess{};
    std::string Text;

    // The operation, on the main thread. NewRow with Row 0 takes the first free
    // row in the same step, so two sessions starting together never share one.
    // Answers the row written (0: none was free or none applies).
    int applyTo(MainWindowFacts& facts, EventLog& log) const;
};

// Carries MainWindowRequest operations to the main thread and waits for them.
// Made on the main thread.
class MainWindowRequestChannel {
public:
    MainWindowRequestChannel(MainThreadSync& sync, MainWindowFacts& facts, EventLog& log,
                             std::chrono::milliseconds activityPeriod = std::chrono::milliseconds(100));

    // Blocks until the main thread has run it; answers applyTo's row.
    int send(const MainWindowRequest& operation);
    // An UpdateRow of an ordinary request: kept as its row's latest activity and
    // shown within one activity period, so requests neither wait for nor wake
    // the main thread. Shown only while the row still belongs to that session,
    // and only while activity is shown at all.
    void recordActivity(const MainWindowRequest& update);
    // The activity timer runs only while the server does: main thread.
    void startShowingActivity();
    void stopShowingActivity();
    bool showsActivity() const { return activityTimer_.isActive(); }
    void logLine(std::string text);
    MainThreadSync& mainThread() { return sync_; }

private:
    void showActivity();

    MainThreadSync& sync_;
    MainWindowFacts& facts_;
    EventLog& log_;
    std::mutex activityMutex_;
    std::array<std::optional<MainWindowRequest>, MainWindowFacts::lastSessionRow + 1> activity_; // by row
    QTimer activityTimer_;
};

} // namespace sentrovel
