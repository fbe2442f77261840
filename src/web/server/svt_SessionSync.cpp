/*
 * Applies session-grid and log requests to the main window and carries them there from other
 * threads. Each svt_SessionSync names its operation by kind, and Synchronize performs it and
 * answers the grid row it touched, or 0 for none. SessionSyncChannel::send runs Synchronize
 * through MainThreadSync and returns the row the call set. recordActivity only stores the latest
 * update per row under a mutex, and the activity timer writes those to the grid in batches.
 */
#include "svt_SessionSync.h"

#include "core/DateTimeText.h"
#include "core/LoopGuard.h"

namespace sentrovel {

namespace {

// Row 0 is never a session row, so 0 can stand for no row in every answer below.
constexpr int firstSessionRow = 1;

// A row is free when its first cell, the start time that NewRow writes, is empty; with every row
// taken the answer is 0 and NewRow writes nothing.
int firstFreeRow(const MainWindowState& window) {
    for (int row = firstSessionRow; row < MainWindowState::gridRows; ++row) {
        if (window.gridRow(row)[0].empty())
            return row;
    }
    return 0;
}

bool isSessionRow(int row) {
    return row >= firstSessionRow && row < MainWindowState::gridRows;
}

} // namespace

int svt_SessionSync::Synchronize(MainWindowState& window, EventLog& log) const {
    switch (kind) {
    case NewRow: {
        // Row 0 asks for the first free row; a nonzero row is overwritten whatever it held.
        const int row = Row == 0 ? firstFreeRow(window) : Row;
        if (!isSessionRow(row))
            return 0;
        window.setGridCell(row, 0, gridDateTimeText(Started));
        window.setGridCell(row, 1, SessionID);
        window.setGridCell(row, 2, Address);
        return row;
    }
    case UpdateRow:
        if (!isSessionRow(Row))
            return 0;
        window.setGridCell(Row, 3, Port);
        window.setGridCell(Row, 4, User);
        window.setGridCell(Row, 5, gridDateTimeText(LastAccess));
        return Row;
    case LogLine:
        log.writeThreadLine(Text);
        return 0;
    case ClearRow:
        if (!isSessionRow(Row))
            return 0;
        window.setGridRow(Row, {});
        return Row;
    }
    return 0;
}

SessionSyncChannel::SessionSyncChannel(MainThreadSync& sync, MainWindowState& window, EventLog& log,
                                       std::chrono::milliseconds activityPeriod)
    : sync_(sync), window_(window), log_(log) {
    activityTimer_.setInterval(activityPeriod);
    activityTimer_.callOnTimeout([this] { guardedCall([this] { showActivity(); }); });
}

void SessionSyncChannel::startShowingActivity() {
    activityTimer_.start();
}

void SessionSyncChannel::stopShowingActivity() {
    activityTimer_.stop();
    showActivity(); // the last requests before the stop
}

int SessionSyncChannel::send(const svt_SessionSync& operation) {
    int row = 0;
    sync_.run([&] { row = operation.Synchronize(window_, log_); });
    return row;
}

void SessionSyncChannel::recordActivity(const svt_SessionSync& update) {
    if (!isSessionRow(update.Row))
        return;
    std::lock_guard lock(activityMutex_);
    // A newer update for the same row replaces one not yet shown, so each timer tick writes at
    // most one update per row.
    activity_[static_cast<std::size_t>(update.Row)] = update;
}

void SessionSyncChannel::showActivity() {
    decltype(activity_) latest;
    {
        std::lock_guard lock(activityMutex_);
        // Swapping under the lock leaves activity_ empty for new records and lets the grid be
        // written without holding the mutex.
        latest.swap(activity_);
    }
    for (const auto& update : latest) {
        // A row cleared or taken by another session since the request keeps its own content.
        if (update && window_.gridRow(update->Row)[1] == update->SessionID)
            update->Synchronize(window_, log_);
    }
}

void SessionSyncChannel::logLine(std::string text) {
    svt_SessionSync line;
    line.kind = svt_SessionSync::LogLine;
    line.Text = std::move(text);
    send(line);
}

} // namespace sentrovel
