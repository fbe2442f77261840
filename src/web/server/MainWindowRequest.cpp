#include "MainWindowRequest.h"

#include "base/DateTimeText.h"
#include "base/FailureReport.h"

namespace sentrovel {

namespace {

constexpr int firstSessionRow = 1;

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

int MainWindowRequest::applyTo(MainWindowState& window, EventLog& log) const {
    switch (kind) {
    case Kind::NewRow: {
        const int row = Row == 0 ? firstFreeRow(window) : Row;
        if (!isSessionRow(row))
            return 0;
        window.setGridCell(row, 0, gridDateTimeText(Started));
        window.setGridCell(row, 1, SessionID);
        window.setGridCell(row, 2, Address);
        return row;
    }
    case Kind::UpdateRow:
        if (!isSessionRow(Row))
            return 0;
        window.setGridCell(Row, 3, Port);
        window.setGridCell(Row, 4, User);
        window.setGridCell(Row, 5, gridDateTimeText(LastAccess));
        return Row;
    case Kind::LogLine:
        log.writeThreadLine(Text);
        return 0;
    case Kind::ClearRow:
        if (!isSessionRow(Row))
            return 0;
        window.setGridRow(Row, {});
        return Row;
    }
    return 0;
}

MainWindowRequestChannel::MainWindowRequestChannel(MainThreadSync& sync, MainWindowState& window,
                                                   EventLog& log, std::chrono::milliseconds activityPeriod)
    : sync_(sync), window_(window), log_(log) {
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
    sync_.run([&] { row = operation.applyTo(window_, log_); });
    return row;
}

void MainWindowRequestChannel::recordActivity(const MainWindowRequest& update) {
    if (!isSessionRow(update.Row))
        return;
    std::lock_guard lock(activityMutex_);
    activity_[static_cast<std::size_t>(update.Row)] = update;
}

void MainWindowRequestChannel::showActivity() {
    decltype(activity_) latest;
    {
        std::lock_guard lock(activityMutex_);
        latest.swap(activity_);
    }
    for (const auto& update : latest) {
        // A row cleared or taken by another session since the request keeps its own content.
        if (update && window_.gridRow(update->Row)[1] == update->SessionID)
            update->applyTo(window_, log_);
    }
}

void MainWindowRequestChannel::logLine(std::string text) {
    MainWindowRequest line;
    line.kind = MainWindowRequest::Kind::LogLine;
    line.Text = std::move(text);
    send(line);
}

} // namespace sentrovel
