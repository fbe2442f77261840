#pragma once

#include "CheckoutTimer.h"
#include "central/CentralServerClient.h"
#include "central/IpCommands.h"
#include "core/EngineServices.h"
#include "core/MainWindowFacts.h"

#include <chrono>
#include <string>

namespace sentrovel {

class Engine;

enum class IPCheckOutcome { Unchanged, Updated, Error, Exception };

// The IP checkout cycle: on its timer it renews the access keys, asks the
// central server for the public address, reports a changed one, shows the
// outcome and arms the timer with the period the outcome selects.
// Main thread only.
class IpCheckout final : public IpCheckoutControl {
public:
    explicit IpCheckout(Engine& engine);

    // One run; the timer, "Check now" and re-arming call it. A call while a run
    // waits for the server does nothing: the checkout has one client.
    void onCheckoutTimer();

    void rearm(const std::function<void()>& showSettings) override;
    void stopTimer() override { timer_.setEnabled(false); }
    void cutRequestInFlight() override { client_.cut(); }
    bool checkNow() override;

    // ipRequestBusy: getip or updateip is waiting for the server.
    bool ipRequestBusy() const { return client_.busy(); }
    const CheckoutTimer& timer() const { return timer_; }

private:
    struct Step {
        bool endRun = false; // shut-down began: nothing more is shown or armed
        IPCheckOutcome outcome = IPCheckOutcome::Unchanged;
        bool updateNeeded = false;
    };
    Step checkPublicIP();
    Step updatePublicIP();
    Step failedRequest(const char* prefix, const std::string& failure);
    void finish(IPCheckOutcome outcome);
    void renewAccessKeys();
    void show(IpStatusCode code);
    void stamp(MainWindowFacts::IpStatusTime which);
    void log(LogKind kind, const std::string& text);

    Engine& engine_;
    CentralServerClient client_;
    CheckoutTimer timer_;
    bool running_ = false;
    // Whether the central server answered the getip that carried the current key.
    bool lastKeyAnswered_ = true;
    bool stateShown_ = false; // whether a re-arming has shown the checkout on or off yet
};

} // namespace sentrovel
