#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace sentrovel {

// Gives every job a thread of its own with a small stack. A thread whose job
// is done waits a little for the next one before it ends: starting a thread
// costs far more than waking one, above all on a busy machine where a new
// thread queues behind everything else. Jobs are never queued.
class ConnectionThreads {
public:
    ConnectionThreads(std::size_t stackSize, std::chrono::milliseconds keepIdle, std::size_t maxIdle);
    // Waits for every thread: the running jobs must end on their own first.
    ~ConnectionThreads();
    ConnectionThreads(const ConnectionThreads&) = delete;
    ConnectionThreads& operator=(const ConnectionThreads&) = delete;

    // False when no thread could be had for it.
    bool run(std::function<void()> job);
    std::size_t threadCount() const;
    std::size_t idleCount() const;
    std::size_t stackSize() const { return stackSize_; }

private:
    struct Waiting;
    void work(std::function<void()> job);
    // The next job for a thread that has finished one; empty when it is to end.
    std::function<void()> nextJob(std::unique_lock<std::mutex>& lock);

    const std::size_t stackSize_;
    const std::chrono::milliseconds keepIdle_;
    const std::size_t maxIdle_;
    mutable std::mutex mutex_;
    std::condition_variable allEnded_;
    std::vector<Waiting*> idle_;
    std::size_t threads_ = 0;
    bool closing_ = false;
};

} // namespace sentrovel
