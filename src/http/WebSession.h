#pragma once

#include "SessionValues.h"
#include "base/Clock.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

namespace sentrovel {

// One browser's web session. Requests of one browser may run on several
// connections at once: its values are only touched under its own lock.
class WebSession {
public:
    WebSession(std::string id, std::string remoteAddress, WallTime created);
    WebSession(const WebSession&) = delete;
    WebSession& operator=(const WebSession&) = delete;

    const std::string SessionID;
    const std::string RemoteAddress; // of the request that created it

    WallTime lastAccess() const { return WallTime(WallTime::duration(lastAccess_.load())); }
    void touch(WallTime now) { lastAccess_ = now.time_since_epoch().count(); }

    std::string value(std::string_view name) const;
    void setValue(std::string_view name, std::string_view value);
    // Runs `use` with the values locked: for reads and writes that belong together.
    template <typename Use> auto withValues(Use&& use) {
        std::lock_guard lock(mutex_);
        return std::forward<Use>(use)(values_);
    }

    // True the first time only: the end handler runs exactly once.
    bool markEnded() { return !ended_.exchange(true); }
    bool ended() const { return ended_; }

    // Set once a request of the session has been admitted: such a session is the
    // last to give way when the session list is full.
    void markLoggedIn() { loggedIn_.store(true, std::memory_order_relaxed); }
    bool loggedIn() const { return loggedIn_.load(std::memory_order_relaxed); }

private:
    mutable std::mutex mutex_;
    SessionValues values_;
    std::atomic<WallTime::rep> lastAccess_;
    std::atomic<bool> ended_{false};
    std::atomic<bool> loggedIn_{false};
};

} // namespace sentrovel
