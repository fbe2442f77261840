#pragma once

#include <atomic>
#include <chrono>

namespace sentrovel {

using WallTime = std::chrono::system_clock::time_point;

// Wall-clock time enters the engine only through this, so tests can set "now".
class Clock {
public:
    virtual ~Clock() = default;
    virtual WallTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    WallTime now() const override { return std::chrono::system_clock::now(); }
    static const SystemClock& instance();
};

// A clock that stands still until told to move; safe to read from any thread.
class ManualClock final : public Clock {
public:
    explicit ManualClock(WallTime start) : now_(start.time_since_epoch().count()) {}
    WallTime now() const override { return WallTime(WallTime::duration(now_.load())); }
    void set(WallTime time) { now_ = time.time_since_epoch().count(); }
    void advance(std::chrono::milliseconds by) {
        now_ += std::chrono::duration_cast<WallTime::duration>(by).count();
    }

private:
    std::atomic<WallTime::rep> now_;
};

} // namespace sentrovel
