/*
 * Keeps the live sessions in a case-insensitive hash map under one mutex. Beside it runs a deque
 * of not-logged-in candidates in creation order, which picks who gives way when the table is full.
 * Every path that ends sessions first moves their entries out under the lock, then passes them to
 * end(), which runs the end handlers without it. createSession counts a session in starting_
 * between the bound check and its insertion, so start handlers running at the same time cannot
 * overshoot maxSessions.
 */
#include "WebSessionList.h"

#include "FreeMemory.h"
#include "SessionIdentifier.h"
#include "base/TextRules.h"

#include <algorithm>
#include <utility>

namespace sentrovel {

namespace {

// Ending this many sessions at once hands their memory back to the system.
constexpr std::size_t trimAfterEnding = 1000;

} // namespace

std::size_t WebSessionList::IdHash::operator()(std::string_view id) const noexcept {
    // FNV-1a: the identifiers stored are drawn at random, so no visitor can make them collide.
    std::size_t hash = 14695981039346656037ull;
    // Each byte is lower-cased before hashing to match IdEqual: "AbC" and "abc" land in the same
    // bucket.
    for (const char c : id)
        hash = (hash ^ static_cast<unsigned char>(asciiLower(c))) * 1099511628211ull;
    return hash;
}

bool WebSessionList::IdEqual::operator()(std::string_view a, std::string_view b) const noexcept {
    return equalsIgnoringCase(a, b);
}

void WebSessionList::configure(std::chrono::milliseconds sessionTimeout, std::size_t maxSessions,
                               SessionHandlers handlers) {
    std::lock_guard lock(mutex_);
    sessionTimeout_ = sessionTimeout;
    // A bound of zero becomes 1, so at least one session always fits.
    maxSessions_ = std::max<std::size_t>(1, maxSessions);
    handlers_ = std::move(handlers);
}

SessionPtr WebSessionList::findSession(std::string_view id, std::string_view address) {
    // The length check rejects foreign identifiers before taking the lock.
    if (id.size() != sessionIdLength)
        return nullptr; // no identifier of ours
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(id);
    if (found == sessions_.end())
        return nullptr;
    const SessionPtr& session = found->second.session;
    // A wrong address returns nothing without touching, so requests from elsewhere do not keep the
    // session alive.
    if (!address.empty() && !equalsIgnoringCase(session->RemoteAddress, address))
        return nullptr;
    session->touch(clock_.now());
    return session;
}

SessionPtr WebSessionList::createSession(const std::string& remoteAddress) {
    std::string id = newSessionId();
    SessionHandlers handlers;
    std::vector<Entry> givingWay;
    bool turnedAway = false, firstTurnedAway = false;
    {
        std::lock_guard lock(mutex_);
        // Handlers are copied so they can run after the lock is released, whatever configure does
        // meanwhile.
        handlers = handlers_;
        while (sessions_.contains(id))
            id = newSessionId();
        // With maxSessions 3, two live and one starting, the table is full and an old
        // not-logged-in session must give way.
        const bool full = sessions_.size() + starting_ >= maxSessions_;
        if (full && !takeOldestNotLoggedIn(givingWay)) {
            turnedAway = true;
            // exchange returns the old flag: only the first newcomer turned away since room was
            // last found reports.
            firstTurnedAway = !std::exchange(fullReported_, true);
        } else {
            // After an eviction the count balances: one entry already erased, one slot reserved.
            ++starting_;
            if (!full)
                fullReported_ = false;
        }
    }
    if (turnedAway) {
        if (firstTurnedAway)
            reportTableFull(handlers);
        return nullptr;
    }
    // The evicted session's end handler runs outside the lock, before the new session starts.
    end(std::move(givingWay));
    auto session = std::make_shared<WebSession>(id, remoteAddress, clock_.now());
    // Before it joins the list, so no request can find it half started.
    try {
        if (handlers.OnSessionStart)
            handlers.OnSessionStart(*session);
    } catch (...) {
        // Releases the reserved slot when the start handler throws; otherwise it would stay taken
        // for good.
        std::lock_guard lock(mutex_);
        --starting_;
        throw;
    }
    std::lock_guard lock(mutex_);
    --starting_;
    // Sequence numbers start at 1 and only grow, which tells this session's candidate apart from a
    // later one reusing the identifier.
    const std::uint64_t sequence = ++created_;
    sessions_.emplace(id, Entry{session, sequence});
    // Every new session becomes a candidate; those that log in are skipped when met.
    notLoggedIn_.emplace_back(sequence, std::move(id));
    return session;
}

void WebSessionList::reportTableFull(const SessionHandlers& handlers) {
    if (!handlers.OnTableFull)
        return;
    // The newcomer is answered all the same, without a session.
    try {
        handlers.OnTableFull(maxSessions());
    } catch (...) {
        reportError(reportError_, describeCurrentException("Reporting a full session table failed"));
    }
}

bool WebSessionList::takeOldestNotLoggedIn(std::vector<Entry>& ended) {
    while (!notLoggedIn_.empty()) {
        // The candidate is dropped whether or not it still counts, so stale ones disappear as they
        // are reached.
        const auto candidate = std::move(notLoggedIn_.front());
        notLoggedIn_.pop_front();
        const auto found = stillNotLoggedIn(candidate);
        if (found == sessions_.end())
            continue;
        ended.push_back(std::move(found->second));
        sessions_.erase(found);
        return true;
    }
    return false;
}

WebSessionList::Sessions::iterator WebSessionList::stillNotLoggedIn(const Candidate& candidate) {
    // The identifier may have ended since, or ended and come back as another session.
    const auto found = sessions_.find(candidate.second);
    if (found == sessions_.end() || found->second.sequence != candidate.first ||
        found->second.session->loggedIn())
        return sessions_.end();
    return found;
}

void WebSessionList::forgetEndedCandidates() {
    // Only now and then, when the passed-over entries outnumber the live ones.
    if (notLoggedIn_.size() <= 2 * sessions_.size() + 64)
        return;
    std::erase_if(notLoggedIn_, [this](const Candidate& candidate) {
        return stillNotLoggedIn(candidate) == sessions_.end();
    });
    notLoggedIn_.shrink_to_fit();
}

bool WebSessionList::endSession(std::string_view id) {
    std::vector<Entry> ended;
    {
        std::lock_guard lock(mutex_);
        const auto found = sessions_.find(id);
        if (found == sessions_.end())
            return false;
        ended.push_back(std::move(found->second));
        sessions_.erase(found);
    }
    end(std::move(ended));
    return true;
}

void WebSessionList::endStaleSessions() {
    std::vector<Entry> ended;
    {
        std::lock_guard lock(mutex_);
        const WallTime now = clock_.now();
        for (auto it = sessions_.begin(); it != sessions_.end();) {
            // An idle time exactly equal to the time-out keeps the session.
            if (now - it->second.session->lastAccess() > sessionTimeout_) {
                ended.push_back(std::move(it->second));
                it = sessions_.erase(it);
            } else {
                ++it;
            }
        }
        // Runs after the stale sessions are erased, so their candidates are dropped in the same
        // pass.
        forgetEndedCandidates();
    }
    end(std::move(ended));
}

void WebSessionList::endAllSessions() {
    std::vector<Entry> ended;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, entry] : sessions_)
            ended.push_back(std::move(entry));
        sessions_.clear();
        notLoggedIn_.clear();
    }
    end(std::move(ended));
}

void WebSessionList::end(std::vector<Entry> ended) {
    if (ended.empty())
        return;
    // Descending sequence puts the newest session first.
    std::sort(ended.begin(), ended.end(),
              [](const Entry& a, const Entry& b) { return a.sequence > b.sequence; });
    std::function<void(WebSession&)> onEnd;
    {
        std::lock_guard lock(mutex_);
        // The handler is copied under the lock and called without it.
        onEnd = handlers_.OnSessionEnd;
    }
    for (const Entry& entry : ended) {
        // markEnded makes a session's end handler run at most once, whichever path ends it.
        if (!entry.session->markEnded() || !onEnd)
            continue;
        // One failing end handler (a log that cannot be written) must not keep the others from running.
        try {
            onEnd(*entry.session);
        } catch (...) {
            reportError(reportError_, describeCurrentException("Ending a web session failed"));
        }
    }
    const bool many = ended.size() >= trimAfterEnding;
    // The list's references go before memory is handed back, so sessions no one else holds are
    // freed first.
    ended.clear();
    if (many)
        returnFreeMemory();
}

std::size_t WebSessionList::count() const {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

std::size_t WebSessionList::maxSessions() const {
    std::lock_guard lock(mutex_);
    return maxSessions_;
}

std::chrono::milliseconds WebSessionList::sessionTimeout() const {
    std::lock_guard lock(mutex_);
    return sessionTimeout_;
}

} // namespace sentrovel
