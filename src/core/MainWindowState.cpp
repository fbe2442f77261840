#include "MainWindowState.h"

namespace sentrovel {

void MainWindowState::setCaption(std::string text) {
    caption_ = std::move(text);
    notify(Aspect::Caption, -1);
}

void MainWindowState::appendMemoLine(std::string line) {
    if (memo_.size() >= maxMemoLines)
        memo_.pop_front();
    memo_.push_back(std::move(line));
    notify(Aspect::LogMemo, -1);
}

void MainWindowState::clearMemo() {
    memo_.clear();
    notify(Aspect::LogMemo, -1);
}

void MainWindowState::setPanel(int index, std::string text) {
    panels_.at(index) = std::move(text);
    notify(Aspect::StatusPanel, index);
}

void MainWindowState::setGridRow(int row, GridRow cells) {
    grid_.at(row) = std::move(cells);
    notify(Aspect::SessionsGrid, row);
}

void MainWindowState::setGridCell(int row, int column, std::string text) {
    grid_.at(row).at(column) = std::move(text);
    notify(Aspect::SessionsGrid, row);
}

void MainWindowState::setIpStatus(IpStatusView status) {
    ipStatus_ = std::move(status);
    notify(Aspect::IpStatus, -1);
}

void MainWindowState::setWebServerRunning(bool running) {
    webServerRunning_ = running;
    notify(Aspect::WebServerButton, -1);
}

void MainWindowState::setWebServerHint(std::string hint) {
    webServerHint_ = std::move(hint);
    notify(Aspect::WebServerButton, -1);
}

void MainWindowState::notify(Aspect aspect, int index) const {
    for (const auto& listener : listeners_)
        listener(aspect, index);
}

} // namespace sentrovel
