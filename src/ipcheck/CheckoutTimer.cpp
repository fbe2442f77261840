#include "CheckoutTimer.h"

namespace sentrovel {

CheckoutTimer::CheckoutTimer(std::function<void()> onTimeout) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.callOnTimeout(std::move(onTimeout));
}

void CheckoutTimer::setInterval(std::chrono::milliseconds interval) {
    // QTimer restarts a running countdown on every setInterval, even with the same value.
    if (interval != timer_.intervalAsDuration())
        timer_.setInterval(interval);
}

void CheckoutTimer::setEnabled(bool enabled) {
    if (enabled && !timer_.isActive())
        timer_.start();
    else if (!enabled)
        timer_.stop();
}

void CheckoutTimer::arm(std::chrono::milliseconds interval) {
    setInterval(interval);
    setEnabled(true);
}

} // namespace sentrovel
