/*
 * Runs jobs on detached threads that stay on for later jobs. run hands a job to the most recently
 * idled thread, or starts a new one. After each job, a thread waits up to keepIdle_ unless closing
 * or maxIdle_ threads already wait. An idle thread's Waiting lives on its own stack while idle_
 * holds its address, so it is taken off idle_ only under the mutex. The destructor wakes idle
 * threads with no job and waits until threads_ reaches zero.
 */
#include "ConnectionThreads.h"

#include "DetachedThread.h"

#include <algorithm>

namespace sentrovel {

struct ConnectionThreads::Waiting {
    std::condition_variable wake;
    std::function<void()> job;
    bool released = false;
};

ConnectionThreads::ConnectionThreads(std::size_t stackSize, std::chrono::milliseconds keepIdle,
                                     std::size_t maxIdle)
    : stackSize_(stackSize), keepIdle_(keepIdle), maxIdle_(maxIdle) {}

ConnectionThreads::~ConnectionThreads() {
    std::unique_lock lock(mutex_);
    closing_ = true;
    for (Waiting* waiting : idle_) {
        waiting->released = true;
        waiting->wake.notify_one();
    }
    idle_.clear();
    allEnded_.wait(lock, [this] { return threads_ == 0; });
}

bool ConnectionThreads::run(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    if (!idle_.empty()) {
        Waiting* waiting = idle_.back();
        idle_.pop_back();
        waiting->job = std::move(job);
        waiting->released = true;
        waiting->wake.notify_one();
        return true;
    }
    // Counted before unlocking, so the destructor also waits for a thread that is still starting;
    // the count is undone below if the thread cannot start.
    ++threads_;
    lock.unlock();
    if (startDetachedThread(stackSize_, [this, job = std::move(job)]() mutable { work(std::move(job)); }))
        return true;
    lock.lock();
    --threads_;
    allEnded_.notify_all();
    return false;
}

void ConnectionThreads::work(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    while (job) {
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
        job = nextJob(lock);
    }
    --threads_;
    allEnded_.notify_all();
}

std::function<void()> ConnectionThreads::nextJob(std::unique_lock<std::mutex>& lock) {
    if (closing_ || idle_.size() >= maxIdle_)
        return nullptr;
    Waiting waiting;
    idle_.push_back(&waiting);
    waiting.wake.wait_for(lock, keepIdle_, [&waiting] { return waiting.released; });
    // Released means run or the destructor has already removed it; only on timeout does the thread
    // remove itself. An empty job ends the loop in work.
    if (!waiting.released)
        std::erase(idle_, &waiting);
    return std::move(waiting.job);
}

std::size_t ConnectionThreads::threadCount() const {
    std::lock_guard lock(mutex_);
    return threads_;
}

std::size_t ConnectionThreads::idleCount() const {
    std::lock_guard lock(mutex_);
    return idle_.size();
}

} // namespace sentrovel
