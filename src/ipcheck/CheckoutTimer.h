#pragma once

#include <QTimer>
#include <chrono>
#include <functional>

namespace sentrovel {

// TimerCheckoutIP: a periodic timer whose countdown restarts only when its
// interval or enabled state actually changes, so re-applying the same
// settings to a running timer leaves its countdown alone.
class CheckoutTimer {
public:
    explicit CheckoutTimer(std::function<void()> onTimeout);

    void setInterval(std::chrono::milliseconds interval);
    void setEnabled(bool enabled);
    // Sets the interval, then enables: the countdown starts now.
    void arm(std::chrono::milliseconds interval);

    bool isEnabled() const { return timer_.isActive(); }
    std::chrono::milliseconds interval() const { return timer_.intervalAsDuration(); }
    // Time left of the running countdown; negative when disabled.
    std::chrono::milliseconds remaining() const { return timer_.remainingTimeAsDuration(); }

private:
    QTimer timer_;
};

} // namespace sentrovel
