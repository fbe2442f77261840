/*
 * Keeps the main window's place in memory and reports each warning to standard error and, when a
 * log is attached and open, to the event log.
 */
#include "HeadlessShell.h"

#include "EventLog.h"

#include <iostream>

namespace sentrovel {

void HeadlessShell::placeMainWindow(std::optional<long> storedLeft, std::optional<long> storedTop) {
    // With nothing stored the window sits near the bottom-right corner: left is 1920 - 711 - 10 =
    // 1199 and top is 1080 - 334 - 45 = 701.
    left = storedLeft.value_or(screenWidth - windowWidth - 10);
    top = storedTop.value_or(screenHeight - windowHeight - 45);
}

void HeadlessShell::warn(const std::string& text) {
    warnings.push_back(text);
    std::cerr << "Sentrovel: " << text << std::endl;
    if (log_ != nullptr && log_->isOpen())
        log_->writeLog(LogKind::ERR, text);
}

} // namespace sentrovel
