#pragma once

#include <atomic>
#include <functional>

namespace sentrovel {

// The one way back into the pool for a connection parked until something happens elsewhere (a
// video frame for its viewer, say). A parked connection waits for nothing in the epoll set, so
// exactly one party may hand it back at a time: whoever rings first after it parked. That
// keeps the pool's rule of one turn at a time per connection, which a second arming from
// another thread would break (two workers holding a connection one of them may delete).
class ConnectionWake {
public:
    // `rearm` gives the connection a turn as soon as its client has room; called at most once per park.
    explicit ConnectionWake(std::function<void()> rearm) : rearm_(std::move(rearm)) {}
    ConnectionWake(const ConnectionWake&) = delete;
    ConnectionWake& operator=(const ConnectionWake&) = delete;

    // Any thread: brings the connection back if it is parked; otherwise nothing, since a
    // connection looks for news once more after parking.
    void ring() {
        State parked = State::Parked;
        if (state_.compare_exchange_strong(parked, State::Woken))
            rearm_();
    }

    // The rest on the connection's own turn.
    void serving() { state_ = State::Serving; }
    void park() { state_ = State::Parked; }
    // Back to serving; false when a ring came first (the pool then brings the connection back).
    bool unpark() {
        State parked = State::Parked;
        return state_.compare_exchange_strong(parked, State::Serving);
    }

private:
    enum class State { Serving, Parked, Woken };
    std::atomic<State> state_{State::Serving};
    const std::function<void()> rearm_;
};

} // namespace sentrovel
