#pragma once

#include <mutex>
#include <string>

namespace sentrovel {

// The current and previous access keys: renewed on the main thread, read by connection threads.
class AccessKeys {
public:
    static constexpr std::size_t length = 10;

    struct Pair {
        std::string current;
        std::string previous;
    };

    Pair get() const {
        std::lock_guard lock(mutex_);
        return keys_;
    }
    void set(Pair keys) {
        std::lock_guard lock(mutex_);
        keys_ = std::move(keys);
    }

private:
    mutable std::mutex mutex_;
    Pair keys_;
};

} // namespace sentrovel
