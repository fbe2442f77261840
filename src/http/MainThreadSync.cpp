#include "MainThreadSync.h"

#include "base/FailureReport.h"

#include <cstdint>
#include <exception>
#include <sys/eventfd.h>
#include <unistd.h>

namespace sentrovel {

namespace {
constexpr std::size_t mostPosted = 1000;
} // namespace

struct MainThreadSync::Pending {
    const std::function<void()>& operation;
    bool done = false;
    std::exception_ptr error;
};

MainThreadSync::MainThreadSync()
    : mainThread_(std::this_thread::get_id()), wakeDescriptor_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      wakeNotifier_(wakeDescriptor_, QSocketNotifier::Read) {
    QObject::connect(&wakeNotifier_, &QSocketNotifier::activated, [this] {
        std::uint64_t count = 0;
        if (::read(wakeDescriptor_, &count, sizeof count) < 0) {
            // Already read by an earlier wake-up: the queue is served all the same.
        }
        guardedCall([this] { serveQueued(); });
    });
}

MainThreadSync::~MainThreadSync() {
    wakeNotifier_.setEnabled(false);
    ::close(wakeDescriptor_);
}

void MainThreadSync::run(const std::function<void()>& operation) {
    if (onMainThread()) {
        operation();
        return;
    }
    Pending pending{operation, false, nullptr};
    bool wasEmpty = false;
    {
        std::lock_guard lock(mutex_);
        wasEmpty = queue_.empty() && posted_.empty();
        queue_.push_back(&pending);
    }
    arrived_.notify_all();
    // One wake-up per batch: the main thread serves the queue until it is empty.
    if (wasEmpty)
        wakeMainThread();
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&pending] { return pending.done; });
    if (pending.error)
        std::rethrow_exception(pending.error);
}

bool MainThreadSync::post(std::function<void()> operation) {
    if (onMainThread()) {
        guardedCall(operation);
        return true;
    }
    bool wasEmpty = false;
    {
        std::lock_guard lock(mutex_);
        if (posted_.size() >= mostPosted)
            return false;
        wasEmpty = queue_.empty() && posted_.empty();
        posted_.push_back(std::move(operation));
    }
    arrived_.notify_all();
    if (wasEmpty)
        wakeMainThread();
    return true;
}

void MainThreadSync::wakeMainThread() {
    const std::uint64_t one = 1;
    if (::write(wakeDescriptor_, &one, sizeof one) < 0) {
        // The counter is full, so the main thread is due to wake anyway.
    }
}

void MainThreadSync::serveQueued() {
    std::unique_lock lock(mutex_);
    while (!posted_.empty() || !queue_.empty()) {
        if (!posted_.empty()) {
            const std::function<void()> operation = std::move(posted_.front());
            posted_.pop_front();
            lock.unlock();
            guardedCall(operation);
            lock.lock();
            continue;
        }
        Pending* pending = queue_.front();
        queue_.pop_front();
        lock.unlock();
        try {
            pending->operation();
        } catch (...) {
            pending->error = std::current_exception();
        }
        lock.lock();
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
        if (now >= deadline)
            return done();
        std::unique_lock lock(mutex_);
        arrived_.wait_until(lock, std::min(deadline, now + recheck),
                            [this] { return !queue_.empty() || !posted_.empty(); });
    }
}

} // namespace sentrovel
