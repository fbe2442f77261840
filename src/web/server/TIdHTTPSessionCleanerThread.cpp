/*
 * Runs a thread that ends stale sessions once per period at idle scheduling priority, and ends all
 * sessions when told to stop. The thread starts in the constructor. The destructor requests the
 * stop and joins, so every session has ended by the time destruction returns.
 */
#include "TIdHTTPSessionCleanerThread.h"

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

TIdHTTPSessionCleanerThread::TIdHTTPSessionCleanerThread(TIdHTTPDefaultSessionList& sessions,
                                                         std::chrono::milliseconds period)
    : sessions_(sessions), period_(period), thread_([this] { run(); }) {
    // SCHED_IDLE, so the sweep uses only time no other thread wants.
    setPolicy(thread_.native_handle(), SCHED_IDLE);
}

TIdHTTPSessionCleanerThread::~TIdHTTPSessionCleanerThread() {
    terminate();
    join();
}

void TIdHTTPSessionCleanerThread::run() {
    std::unique_lock lock(mutex_);
    // wait_for answers true only once stopRequested_ is set; a timeout answers false and runs one
    // sweep without holding mutex_.
    while (!wake_.wait_for(lock, period_, [this] { return stopRequested_; })) {
        lock.unlock();
        sessions_.endStaleSessions();
        lock.lock();
    }
    lock.unlock();
    sessions_.endAllSessions();
    finished_ = true;
}

void TIdHTTPSessionCleanerThread::terminate() {
    // Back to normal priority, so the final endAllSessions is not starved on a busy machine.
    if (thread_.joinable())
        setPolicy(thread_.native_handle(), SCHED_OTHER);
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
    wake_.notify_all();
}

void TIdHTTPSessionCleanerThread::join() {
    if (thread_.joinable())
        thread_.join();
}

} // namespace sentrovel
