#pragma once

#include "WebSession.h"
#include "base/Clock.h"
#include "base/FailureReport.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sentrovel {

using SessionPtr = std::shared_ptr<WebSession>;

struct SessionHandlers {
    std::function<void(WebSession&)> OnSessionStart;
    std::function<void(WebSession&)> OnSessionEnd;
    // The table was full of logged-in sessions and a newcomer went without one; runs once
    // each time the table fills, not for every newcomer turned away.
    std::function<void(std::size_t maxSessions)> OnTableFull;
};

// The live sessions, found by identifier in constant time behind one lock. The
// end handler of a session runs exactly once and never under the list's lock,
// so a handler that waits for the main thread does not hold up the lookups of
// other requests.
//
// The list holds at most `maxSessions`: beyond it a new session takes the place
// of the oldest one that never logged in (which ends as a timed-out one does), so
// that a flood of visitors who never log in cannot push out the viewers who did.
// When every session has logged in, none gives way: the newcomer gets no session.
class WebSessionList {
public:
    explicit WebSessionList(const Clock& clock, ErrorReport reportError = {})
        : clock_(clock), reportError_(std::move(reportError)) {}

    // Copied from the server at each start.
    void configure(std::chrono::milliseconds sessionTimeout, std::size_t maxSessions,
                   SessionHandlers handlers);

    // The session with that identifier (any case) and, when `address` is not empty,
    // that address (any case); a hit counts as an access.
    SessionPtr findSession(std::string_view id, std::string_view address);
    // A new session with an identifier no live session has; its start handler has run.
    // None when the table is full of logged-in sessions.
    SessionPtr createSession(const std::string& remoteAddress);
    // Ends the session of that identifier (any address); false when there is none.
    bool endSession(std::string_view id);
    // Ends every session idle longer than the time-out, newest first.
    void endStaleSessions();
    void endAllSessions();

    std::size_t count() const;
    std::size_t maxSessions() const;
    std::chrono::milliseconds sessionTimeout() const;

private:
    struct Entry {
        SessionPtr session;
        std::uint64_t sequence = 0; // order of creation
    };
    // Identifiers compare without regard to case, and are looked up without being copied.
    struct IdHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view id) const noexcept;
    };
    struct IdEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept;
    };

    using Sessions = std::unordered_map<std::string, Entry, IdHash, IdEqual>;
    // A session that had not logged in when it started: its sequence number and identifier.
    using Candidate = std::pair<std::uint64_t, std::string>;

    // With the lock held: takes the session that gives way to a new one, if any.
    bool takeOldestNotLoggedIn(std::vector<Entry>& ended);
    void reportTableFull(const SessionHandlers& handlers);
    // The candidate's session when it is still live and still not logged in; else sessions_.end().
    Sessions::iterator stillNotLoggedIn(const Candidate& candidate);
    void forgetEndedCandidates();
    // Runs the end handlers, newest first, and frees the sessions.
    void end(std::vector<Entry> ended);

    const Clock& clock_;
    const ErrorReport reportError_;
    mutable std::mutex mutex_;
    Sessions sessions_;
    // Sessions that had not logged in when they started, oldest first; an entry whose
    // session has since logged in or ended is passed over and dropped.
    std::deque<Candidate> notLoggedIn_;
    std::uint64_t created_ = 0;
    std::size_t starting_ = 0;  // past the bound check, their start handler still running
    bool fullReported_ = false; // until a newcomer finds room again
    std::chrono::milliseconds sessionTimeout_{0};
    std::size_t maxSessions_ = 10000;
    SessionHandlers handlers_;
};

} // namespace sentrovel
