#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace sentrovel {

// Turns SIGTERM and SIGINT into a call on the main thread, through a pipe
// that the signal handler writes one byte to (the only safe thing it can do).
// One at a time per process. Throws std::system_error when the pipe cannot be
// made. SIGPIPE is ignored from then on: a write to a pipe whose reader has gone fails instead.
class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    std::function<void()> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace sentrovel
