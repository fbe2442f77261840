#pragma once

#include <exception>
#include <functional>
#include <string>

namespace sentrovel {

// Failures the process survives all leave the same way: described, reported where the
// engine logs them, and never the end of the process (a service that ends because a log
// line or a save failed has lost more than that).
//
// Kinds of thread and where their failures go:
//   main thread (timers, socket notifiers, queued calls, hand-offs, every Qt event): guardedCall and
//     EventLoopGuard report to the loop's reporter, which the engine points at its log;
//   web server threads (workers, supervisor, session sweeper) and the snapshot watchers: an
//     ErrorReport, which the server hands to the main thread as an ERR line (HttpServer::errorReport).

// Where a failure is reported.
using ErrorReport = std::function<void(std::string text)>;

// Hands `text` to `report`; to standard error when there is none, or when the report fails itself.
void reportError(const ErrorReport& report, std::string text) noexcept;

// `what` followed by the message of the exception being handled.
std::string describeCurrentException(const std::string& what);

// Runs one step of a thread's loop; what it lets through is described with `what` and reported.
template <typename Step> void guardedStep(const ErrorReport& report, const char* what, Step&& step) noexcept {
    try {
        step();
    } catch (...) {
        reportError(report, describeCurrentException(what));
    }
}

// The main thread's reporter; the engine logs the reports while it runs.
void setLoopErrorReporter(ErrorReport reporter);
void reportLoopError(std::string text) noexcept;

// The boundary for a callback the event loop runs: what it lets through is reported
// (its message alone), and the loop goes on.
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
