#pragma once

#include "MainWindowRequest.h"
#include "http/WebSession.h"

#include <atomic>

namespace sentrovel {

// The program's session start and end handlers: the starting values, the
// sessions-grid row and the log lines, all shown through the main thread.
class WebSessionEvents {
public:
    WebSessionEvents(MainWindowRequestChannel& channel, const Clock& clock,
                     const std::atomic<bool>& adminView)
        : channel_(channel), clock_(clock), adminView_(adminView) {}

    void sessionStarted(WebSession& session);
    void sessionEnded(WebSession& session);

private:
    MainWindowRequestChannel& channel_;
    const Clock& clock_;
    const std::atomic<bool>& adminView_;
};

} // namespace sentrovel
