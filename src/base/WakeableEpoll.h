#pragma once

#include "FileDescriptor.h"

#include <cstdint>

namespace sentrovel {

// An epoll set with an event descriptor of its own in it, so that another thread can wake
// whoever waits on the set. The wake-up stays readable until drained.
class WakeableEpoll {
public:
    // Throws std::system_error when the set or its event descriptor cannot be made.
    explicit WakeableEpoll(std::uint64_t wakeKey);

    int descriptor() const { return epoll_.get(); }
    void wake() const;
    void drain() const;

private:
    FileDescriptor epoll_;
    FileDescriptor wake_;
};

} // namespace sentrovel
