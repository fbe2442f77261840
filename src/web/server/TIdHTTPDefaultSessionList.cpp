/*
 * Keeps the live web sessions in a vector under one mutex and runs the configured start and end
 * handlers outside that lock. find needs its caller to hold the lock. Each ending path first
 * removes sessions from the vector under the lock, then hands them to end, which copies the end
 * handler under the lock and calls it unlocked. markEnded guards the handler, so a session reached
 * by two ending paths gets its handler once.
 */
#include "TIdHTTPDefaultSessionList.h"

#include "SessionIdentifier.h"
#include "TextRules.h"

#include <algorithm>
#include <exception>

namespace sentrovel {

void TIdHTTPDefaultSessionList::configure(std::chrono::milliseconds sessionTimeout,
                                          SessionHandlers handlers) {
    std::lock_guard lock(mutex_);
    sessionTimeout_ = sessionTimeout;
    handlers_ = std::move(handlers);
}

SessionPtr TIdHTTPDefaultSessionList::find(std::string_view id, std::string_view address) const {
    const auto found = std::find_if(sessions_.begin(), sessions_.end(), [&](const SessionPtr& session) {
        // An empty address matches any address.
        return equalsIgnoringCase(session->SessionID, id) &&
               (address.empty() || equalsIgnoringCase(session->RemoteAddress, address));
    });
    return found == sessions_.end() ? nullptr : *found;
}

SessionPtr TIdHTTPDefaultSessionList::FindSession(std::string_view id, std::string_view address) {
    std::lock_guard lock(mutex_);
    SessionPtr session = find(id, address);
    if (session)
        session->touch(clock_.now());
    return session;
}

SessionPtr TIdHTTPDefaultSessionList::createSession(const std::string& remoteAddress) {
    std::string id = newSessionId();
    SessionHandlers handlers;
    {
        std::lock_guard lock(mutex_);
        // Draws again while a live session of the same address already has this identifier.
        while (find(id, remoteAddress))
            id = newSessionId();
        // Copied, so the start handler runs without the lock and a concurrent configure cannot
        // change it during the call.
        handlers = handlers_;
    }
    auto session = std::make_shared<TIdHTTPSession>(std::move(id), remoteAddress, clock_.now());
    // Before it joins the list, so no request can find it half started.
    if (handlers.OnSessionStart)
        handlers.OnSessionStart(*session);
    std::lock_guard lock(mutex_);
    sessions_.push_back(session);
    return session;
}

bool TIdHTTPDefaultSessionList::EndSession(std::string_view id) {
    std::vector<SessionPtr> ended;
    {
        std::lock_guard lock(mutex_);
        const auto found = std::find_if(sessions_.begin(), sessions_.end(), [id](const SessionPtr& session) {
            return equalsIgnoringCase(session->SessionID, id);
        });
        if (found == sessions_.end())
            return false;
        ended.push_back(*found);
        sessions_.erase(found);
    }
    end(ended);
    return true;
}

void TIdHTTPDefaultSessionList::endStaleSessions() {
    std::vector<SessionPtr> ended;
    {
        std::lock_guard lock(mutex_);
        const WallTime now = clock_.now();
        // Walks from the back so ended lists the newest first; with a 240000 ms time-out, a
        // session idle 250 s is ended and one idle exactly 240 s is kept.
        for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it) {
            if (now - (*it)->LastAccess() > sessionTimeout_)
                ended.push_back(*it);
        }
        // Removed in a second pass, because the reverse loop does not erase as it walks.
        std::erase_if(sessions_, [&](const SessionPtr& session) {
            return std::find(ended.begin(), ended.end(), session) != ended.end();
        });
    }
    end(ended);
}

void TIdHTTPDefaultSessionList::endAllSessions() {
    std::vector<SessionPtr> ended;
    {
        std::lock_guard lock(mutex_);
        ended.assign(sessions_.rbegin(), sessions_.rend());
        sessions_.clear();
    }
    end(ended);
}

void TIdHTTPDefaultSessionList::end(const std::vector<SessionPtr>& ended) {
    std::function<void(TIdHTTPSession&)> onEnd;
    {
        std::lock_guard lock(mutex_);
        onEnd = handlers_.OnSessionEnd;
    }
    for (const SessionPtr& session : ended) {
        // markEnded answers false when the session was already ended, so its handler never runs
        // twice.
        if (!session->markEnded() || !onEnd)
            continue;
        // One failing end handler (a log that cannot be written) must not keep the others from running.
        try {
            onEnd(*session);
        } catch (const std::exception&) {
        }
    }
}

std::size_t TIdHTTPDefaultSessionList::count() const {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

std::chrono::milliseconds TIdHTTPDefaultSessionList::sessionTimeout() const {
    std::lock_guard lock(mutex_);
    return sessionTimeout_;
}

} // namespace sentrovel
