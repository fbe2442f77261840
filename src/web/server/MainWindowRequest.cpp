/*
 * Applies changes that server threads ask of the main window: session-grid rows and thread log
 * lines. send and logLine wait for the main thread through MainThreadSync. Ordinary request
 * activity is only stored, keeping the latest update per row, and a timer tick on the main thread
 * applies the stored updates. showActivity swaps them out under activityMutex_ and applies them
 * without the lock, skipping a row whose session identifier has changed since.
 */
#include "MainWindowRequest.h"

#include "base/FailureReport.h"

namespace sentrovel {

namespace {

// Scans firstSessionRow to lastSessionRow and answers the first untaken row, or 0 when every one
// is taken.
int firstFreeRow(const MainWindowFacts& facts) {
    for (int row = MainWindowFacts::firstSessionRow; row <= MainWindowFacts::lastSessionRow; ++row) {
        if (!facts.sessionRow(row).taken())
            return row;
    }
    return 0;
}

} // namespace

int MainWindowRequest::applyTo(MainWindowFacts& facts, EventLog& log) const {
    switch (kind) {
    case Kind::NewRow: {
        const int row = Row == 0 ? firstFreeRow(facts) : Row;
        if (!MainWindowFacts::isSessionRow(row))
            return 0;
        // Starts from the row's current content, so only the start time, identifier and address
        // are replaced.
        SessionRowFacts session = facts.sessionRow(row);
        session.started = Started;
        session.sessionId = SessionID;
        session.address = Address;
        facts.setSessionRow(row, std::move(session));
        return row;
    }
    case Kind::UpdateRow: {
        if (!MainWindowFacts::isSessionRow(Row))
            return 0;
        SessionRowFacts session = facts.sessionRow(Row);
        session.port = Port;
        session.user = User;
        session.lastAccess = LastAccess;
        facts.setSessionRow(Row, std::move(session));
        return Row;
    }
    case Kind::LogLine:
        log.writeThreadLine(Text);
        return 0;
    case Kind::ClearRow:
        if (!MainWindowFacts::isSessionRow(Row))
            return 0;
        facts.setSessionRow(Row, {});
        return Row;
    }
    return 0;
}

MainWindowRequestChannel::MainWindowRequestChannel(MainThreadSync& sync, MainWindowFacts& facts,
                                                   EventLog& log, std::chrono::milliseconds activityPeriod)
    : sync_(sync), facts_(facts), log_(log) {
    activityTimer_.setInterval(activityPeriod);
    activityTimer_.callOnTimeout([this] { guardedCall([this] { showActivity(); }); });
}

void MainWindowRequestChannel::startShowingActivity() {
    activityTimer_.start();
}

void MainWindowRequestChannel::stopShowingActivity() {
    activityTimer_.stop();
    showActivity(); // the last requests before the stop
}

int MainWindowRequestChannel::send(const MainWindowRequest& operation) {
    int row = 0;
    // row is captured by reference; this holds because run returns only after the operation has
    // run.
    sync_.run([&] { row = operation.applyTo(facts_, log_); });
    return row;
}

void MainWindowRequestChannel::recordActivity(const MainWindowRequest& update) {
    if (!MainWindowFacts::isSessionRow(update.Row))
        return;
    std::lock_guard lock(activityMutex_);
    // A newer update for the same row replaces the older one, so a tick applies at most one update
    // per row.
    activity_[static_cast<std::size_t>(update.Row)] = update;
}

void MainWindowRequestChannel::showActivity() {
    decltype(activity_) latest;
    {
        std::lock_guard lock(activityMutex_);
        // Swapped rather than copied, so recordActivity is blocked only for the swap and not while
        // rows are written.
        latest.swap(activity_);
    }
    for (const auto& update : latest) {
        // A row cleared or taken by another session since the request keeps its own content.
        if (update && facts_.sessionRow(update->Row).sessionId == update->SessionID)
            update->applyTo(facts_, log_);
    }
}

void MainWindowRequestChannel::logLine(std::string text) {
    MainWindowRequest line;
    line.kind = MainWindowRequest::Kind::LogLine;
    line.Text = std::move(text);
    send(line);
}

} // namespace sentrovel
