/*
 * Stores the window's shown texts and emits every change with its new value. Only the memo setters
 * are public; the presenter reaches the rest as a friend.
 */
#include "MainWindowState.h"

#include "base/MainThreadOnly.h"

namespace sentrovel {

void MainWindowState::setCaption(std::string text) {
    assertMainThread();
    caption_ = std::move(text);
    Q_EMIT captionChanged(caption_);
}

void MainWindowState::appendMemoLine(std::string line) {
    assertMainThread();
    // At 201 lines the oldest is dropped and memoTrimmed(1) is sent before the append, so the memo
    // never holds more than 201.
    if (memo_.size() >= maxMemoLines) {
        memo_.pop_front();
        Q_EMIT memoTrimmed(1);
    }
    memo_.push_back(std::move(line));
    Q_EMIT logLineAppended(memo_.back());
}

void MainWindowState::clearMemo() {
    memo_.clear();
    Q_EMIT memoCleared();
}

void MainWindowState::setPanel(int index, std::string text) {
    // at() throws std::out_of_range for an index outside 0 to 6 before anything is stored or sent;
    // setGridRow does the same outside 0 to 20.
    panels_.at(index) = std::move(text);
    Q_EMIT statusPanelChanged(index, panels_.at(index));
}

void MainWindowState::setGridRow(int row, GridRow cells) {
    grid_.at(row) = std::move(cells);
    Q_EMIT gridRowChanged(row, grid_.at(row));
}

void MainWindowState::setIpStatus(IpStatusView status) {
    ipStatus_ = std::move(status);
    Q_EMIT ipStatusChanged(ipStatus_);
}

void MainWindowState::setWebServerState(bool running, std::string hint) {
    webServerRunning_ = running;
    webServerHint_ = std::move(hint);
    Q_EMIT webServerStateChanged(webServerRunning_, webServerHint_);
}

} // namespace sentrovel
