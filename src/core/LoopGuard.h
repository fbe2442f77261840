#pragma once

#include <exception>
#include <functional>
#include <string_view>

namespace sentrovel {

// The one boundary for what the event loop runs on the main thread (timers,
// socket notifiers, hand-offs from server threads, queued calls, signals): an
// exception that a callback lets through is reported, and the loop goes on.
// A service that ends because a log line or a save failed has lost more than that.
template <typename Callback> void guardedCall(Callback&& callback) noexcept;

// Where those reports go; the engine logs them while it runs. Without one, or
// when it fails itself, a report goes to standard error.
using LoopErrorReporter = std::function<void(std::string_view what)>;
void setLoopErrorReporter(LoopErrorReporter reporter);
void reportLoopError(std::string_view what) noexcept;

template <typename Callback> void guardedCall(Callback&& callback) noexcept {
    try {
        callback();
    } catch (const std::exception& error) {
        reportLoopError(error.what());
    } catch (...) {
        reportLoopError("An unknown error reached the event loop");
    }
}

} // namespace sentrovel
