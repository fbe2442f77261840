#pragma once

#include "TIdHTTPSession.h"
#include "core/Clock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace sentrovel {

using SessionPtr = std::shared_ptr<TIdHTTPSession>;

struct SessionHandlers {
    std::function<void(TIdHTTPSession&)> OnSessionStart;
    std::function<void(TIdHTTPSession&)> OnSessionEnd;
};

// The live sessions in order of creation, behind one lock. The end handler of
// a session runs exactly once and never under the list's lock, so a handler
// that waits for the main thread does not hold up the lookups of other requests.
class TIdHTTPDefaultSessionList {
public:
    explicit TIdHTTPDefaultSessionList(const Clock& clock) : clock_(clock) {}

    // Copied from the server at each start.
    void configure(std::chrono::milliseconds sessionTimeout, SessionHandlers handlers);

    // The first session with that identifier and, when `address` is not empty,
    // that address (both any case); a hit counts as an access.
    SessionPtr FindSession(std::string_view id, std::string_view address);
    // A new session with an identifier no live session of that address has; its start handler has run.
    SessionPtr createSession(const std::string& remoteAddress);
    // Ends the session of that identifier (any address); false when there is none.
    bool EndSession(std::string_view id);
    // Ends every session idle longer than the time-out, newest first.
    void endStaleSessions();
    void endAllSessions();

    std::size_t count() const;
    std::chrono::milliseconds sessionTimeout() const;

private:
    SessionPtr find(std::string_view id, std::string_view address) const;
    void end(const std::vector<SessionPtr>& ended);

    const Clock& clock_;
    mutable std::mutex mutex_;
    std::vector<SessionPtr> sessions_;
    std::chrono::milliseconds sessionTimeout_{0};
    SessionHandlers handlers_;
};

} // namespace sentrovel
