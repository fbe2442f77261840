#pragma once

#include "WebSessionList.h"
#include "base/FailureReport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace sentrovel {

// Wakes every `period` at idle priority and ends the stale sessions; told to
// stop, it runs at normal priority and its last pass ends every session.
class SessionSweeper {
public:
    SessionSweeper(WebSessionList& sessions, std::chrono::milliseconds period, ErrorReport reportError = {});
    ~SessionSweeper();
    SessionSweeper(const SessionSweeper&) = delete;
    SessionSweeper& operator=(const SessionSweeper&) = delete;

    // Asks for the last pass; finished() tells when it is over, then join().
    void terminate();
    bool finished() const { return finished_; }
    void join();

private:
    void run();
    // One pass; a failure is reported and the next pass tries again.
    void pass(void (WebSessionList::*ending)());

    WebSessionList& sessions_;
    const std::chrono::milliseconds period_;
    const ErrorReport reportError_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

} // namespace sentrovel
