/*
 * Builds an epoll set that holds its own non-blocking eventfd under the caller's key: wake() adds
 * one to the counter so the set turns readable, and drain() reads the counter back to zero.
 */
#include "WakeableEpoll.h"

#include <cerrno>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace sentrovel {

WakeableEpoll::WakeableEpoll(std::uint64_t wakeKey)
    : epoll_(::epoll_create1(EPOLL_CLOEXEC)), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = wakeKey;
    // A descriptor that failed to open is caught here, and the short-circuit keeps epoll_ctl from
    // ever being given it.
    if (!epoll_.valid() || !wake_.valid() ||
        ::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, wake_.get(), &event) != 0)
        throw std::system_error(errno, std::system_category(), "epoll set with its wake-up");
}

void WakeableEpoll::wake() const {
    const std::uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
}

void WakeableEpoll::drain() const {
    std::uint64_t wakes = 0;
    (void)!::read(wake_.get(), &wakes, sizeof wakes);
}

} // namespace sentrovel
