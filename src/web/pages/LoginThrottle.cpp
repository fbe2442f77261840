/*
 * Counts failed logins per address under one mutex and locks an address out once it reaches the
 * limit within the window. Each failure first prunes stale records.
 */
#include "LoginThrottle.h"

namespace sentrovel {

bool LoginThrottle::isLockedOut(const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto found = records_.find(address);
    // The lock-out ends exactly at lockedUntil.
    return found != records_.end() && clock_.now() < found->second.lockedUntil;
}

bool LoginThrottle::recordFailure(const std::string& address) {
    std::lock_guard lock(mutex_);
    const WallTime now = clock_.now();
    forgetExpired(now);
    Record& record = records_[address];
    // With defaults of 5 failures in 60 s: a failure more than 60 s after the first starts a new
    // count from 1.
    if (record.failures == 0 || now - record.firstFailure > limits_.window) {
        record.failures = 0;
        record.firstFailure = now;
    }
    if (++record.failures < limits_.maxFailures)
        return false;
    // The count restarts, so after a lock-out it takes another full run of failures to lock again.
    record.failures = 0;
    record.lockedUntil = now + limits_.lockout;
    return true;
}

void LoginThrottle::forgetExpired(WallTime now) {
    // Keeps the table as small as the set of addresses failing right now.
    std::erase_if(records_, [&](const auto& entry) {
        const Record& record = entry.second;
        // A record is kept while it is locked out or its window is still open.
        return now >= record.lockedUntil && now - record.firstFailure > limits_.window;
    });
}

} // namespace sentrovel
