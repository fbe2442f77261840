/*
 * Runs operations on the main thread for other threads. run queues a Pending record held on its
 * own stack, posts serveQueued to the Qt event loop through context_, then blocks until the main
 * thread marks the record done, rethrowing anything the operation threw. serveQueued drains the
 * whole queue, so one posted call may serve several runs and a later one may find the queue
 * already empty. serveUntil lets the main thread keep serving these hand-offs while it polls some
 * other condition.
 */
#include "MainThreadSync.h"

#include <QMetaObject>
#include <exception>

namespace sentrovel {

struct MainThreadSync::Pending {
    const std::function<void()>& operation;
    bool done = false;
    std::exception_ptr error;
};

MainThreadSync::MainThreadSync() : mainThread_(std::this_thread::get_id()) {}

MainThreadSync::~MainThreadSync() = default;

void MainThreadSync::run(const std::function<void()>& operation) {
    // On the main thread the operation runs inline, since queuing it would wait on the very thread
    // that must serve it.
    if (onMainThread()) {
        operation();
        return;
    }
    // The record lives on this stack; serveQueued may still use it because this call does not
    // return before done is set.
    Pending pending{operation, false, nullptr};
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(&pending);
    }
    arrived_.notify_all();
    QMetaObject::invokeMethod(
        &context_, [this] { serveQueued(); }, Qt::QueuedConnection);
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&pending] { return pending.done; });
    if (pending.error)
        std::rethrow_exception(pending.error);
}

void MainThreadSync::serveQueued() {
    std::unique_lock lock(mutex_);
    while (!queue_.empty()) {
        Pending* pending = queue_.front();
        queue_.pop_front();
        // Unlocked while the operation runs, so other threads can keep queuing and the operation
        // itself may take time.
        lock.unlock();
        try {
            pending->operation();
        } catch (...) {
            pending->error = std::current_exception();
        }
        lock.lock();
        // Set under the lock and after the error is stored, so the waiter sees both together.
        pending->done = true;
        finished_.notify_all();
    }
}

bool MainThreadSync::serveUntil(const std::function<bool()>& done,
                                std::chrono::steady_clock::time_point deadline) {
    // `done` watches other threads' progress, which signals nothing here: it is asked again every few ms.
    constexpr auto recheck = std::chrono::milliseconds(2);
    while (true) {
        // Off the main thread (a test driving a stop) there is nothing to serve, only to wait.
        if (onMainThread())
            serveQueued();
        if (done())
            return true;
        const auto now = std::chrono::steady_clock::now();
        // Past the deadline, one last check decides the answer.
        if (now >= deadline)
            return done();
        std::unique_lock lock(mutex_);
        arrived_.wait_until(lock, std::min(deadline, now + recheck), [this] { return !queue_.empty(); });
    }
}

} // namespace sentrovel
