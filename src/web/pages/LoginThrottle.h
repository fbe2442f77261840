#pragma once

#include "base/Clock.h"

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace sentrovel {

// Slows password guessing: an address that fails to log in `maxFailures`
// times within `window` is refused unchecked for `lockout`.
class LoginThrottle {
public:
    struct Limits {
        int maxFailures = 5;
        std::chrono::seconds window{60};
        std::chrono::seconds lockout{60};
    };

    LoginThrottle(const Clock& clock, Limits limits) : clock_(clock), limits_(limits) {}

    bool isLockedOut(const std::string& address);
    // Counts a failed login; true when it starts a lock-out.
    bool recordFailure(const std::string& address);

private:
    struct Record {
        int failures = 0;
        WallTime firstFailure{};
        WallTime lockedUntil{};
    };
    void forgetExpired(WallTime now);

    const Clock& clock_;
    const Limits limits_;
    std::mutex mutex_;
    std::unordered_map<std::string, Record> records_;
};

} // namespace sentrovel
