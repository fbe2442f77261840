/*
 * Runs a thread that calls endStaleSessions on the shared list once every period, and
 * endAllSessions once when stopped. terminate sets stopRequested_ under the mutex and wakes the
 * thread; the destructor terminates and then joins, so the list must outlive the sweeper.
 */
#include "SessionSweeper.h"

#include <pthread.h>
#include <sched.h>

namespace sentrovel {

namespace {
void setPolicy(pthread_t thread, int policy) {
    sched_param parameter{};
    parameter.sched_priority = 0;
    pthread_setschedparam(thread, policy, &parameter); // best effort: priority only
}
} // namespace

SessionSweeper::SessionSweeper(WebSessionList& sessions, std::chrono::milliseconds period,
                               ErrorReport reportError)
    : sessions_(sessions), period_(period), reportError_(std::move(reportError)), thread_([this] { run(); }) {
    // SCHED_IDLE takes priority 0; until this call the new thread runs at the default policy.
    setPolicy(thread_.native_handle(), SCHED_IDLE);
}

SessionSweeper::~SessionSweeper() {
    terminate();
    join();
}

void SessionSweeper::run() {
    std::unique_lock lock(mutex_);
    // The predicate form returns false on a timeout and true once a stop is asked for, and it
    // checks again after any spurious wake-up.
    while (!wake_.wait_for(lock, period_, [this] { return stopRequested_; })) {
        // The lock is released during a pass, so terminate is not held up by a long sweep.
        lock.unlock();
        pass(&WebSessionList::endStaleSessions);
        lock.lock();
    }
    lock.unlock();
    pass(&WebSessionList::endAllSessions);
    finished_ = true;
}

void SessionSweeper::pass(void (WebSessionList::*ending)()) {
    try {
        (sessions_.*ending)();
    } catch (...) {
        reportError(reportError_, describeCurrentException("Ending idle web sessions failed"));
    }
}

void SessionSweeper::terminate() {
    // Back to normal priority, so busy threads cannot starve the last pass.
    if (thread_.joinable())
        setPolicy(thread_.native_handle(), SCHED_OTHER);
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
    wake_.notify_all();
}

void SessionSweeper::join() {
    if (thread_.joinable())
        thread_.join();
}

} // namespace sentrovel
