#pragma once

#include <QSocketNotifier>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace sentrovel {

// Runs operations of server threads on the main thread while the calling
// thread waits. The main thread serves them from its event loop, and also
// while it waits for server threads itself (serveUntil), so a stop never
// waits on a thread that waits on the main thread.
class MainThreadSync {
public:
    // Made on the main thread; that thread is the one that runs the operations.
    MainThreadSync();
    ~MainThreadSync();
    MainThreadSync(const MainThreadSync&) = delete;
    MainThreadSync& operator=(const MainThreadSync&) = delete;

    bool onMainThread() const { return std::this_thread::get_id() == mainThread_; }

    // Runs `operation` on the main thread and returns when it is done; at once
    // when called on the main thread. An exception of the operation is thrown here.
    void run(const std::function<void()>& operation);
    // Queues `operation` for the main thread and returns at once, for a thread that
    // must not wait (an error report). False when too many are waiting already: the
    // operation is dropped rather than memory spent without bound.
    bool post(std::function<void()> operation);

    // Main thread: serves hand-offs until `done` answers true or the deadline
    // passes; answers `done`'s last word.
    bool serveUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline);

private:
    struct Pending;
    void serveQueued();
    void wakeMainThread();

    const std::thread::id mainThread_;
    // Written by a waiting thread, read by the main thread's event loop: wakes it
    // without handing any object across threads.
    const int wakeDescriptor_;
    QSocketNotifier wakeNotifier_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::condition_variable finished_;
    std::deque<Pending*> queue_;
    std::deque<std::function<void()>> posted_;
};

} // namespace sentrovel
