/*
 * Runs the periodic public-address check on the main thread. onCheckoutTimer asks the central
 * server for the public IP under the current access key and calls updatePublicIP when it changed.
 * finish then picks the next period from the outcome and re-arms the timer. Each step returns a
 * Step telling whether to go on, to update, or to end the run silently. running_ keeps runs from
 * overlapping, rearm applies new settings and may start a run at once, and lastKeyAnswered_
 * carries over from one check to the next whether the keys may be renewed.
 */
#include "IpCheckout.h"

#include "base/FailureReport.h"
#include "base/MainThreadOnly.h"
#include "base/RandomKey.h"
#include "central/ReplyText.h"
#include "central/ScopedFlag.h"
#include "core/Engine.h"

namespace sentrovel {

using std::chrono::milliseconds;

IpCheckout::IpCheckout(Engine& engine)
    : engine_(engine),
      client_([&engine] { return centralServerEndpoint(engine); }, engine.log(),
              [&engine](bool busy) { engine.commandBusyChanged(CentralCaller::IpCheckout, busy); }),
      timer_([this] { guardedCall([this] { onCheckoutTimer(); }); }) {}

// Returns false when a run is in progress or the engine is closing; otherwise runs a whole check
// before returning true.
bool IpCheckout::checkNow() {
    if (running_ || engine_.closingDown())
        return false;
    onCheckoutTimer();
    return true;
}

void IpCheckout::onCheckoutTimer() {
    assertMainThread();
    if (running_ || engine_.closingDown())
        return;
    ScopedFlag running(running_);
    // The timer stays stopped during the run; finish re-arms it, while an early return leaves it
    // stopped.
    timer_.setEnabled(false);
    // The base period goes in now; finish may replace it by outcome.
    timer_.setInterval(milliseconds(engine_.settings().ipCheck.period));
    stamp(&IpStatusFacts::lastCheck);
    log(LogKind::LOG, "Checking IP ...");
    // A key the central server may never have received is not replaced: renewing after two failed
    // checks would drop the key its links still carry, and lock every viewer out until a check
    // gets through.
    if (lastKeyAnswered_)
        renewAccessKeys();

    Step step = checkPublicIP();
    if (step.endRun || engine_.closingDown())
        return;
    if (step.updateNeeded) {
        step = updatePublicIP();
        if (step.endRun)
            return;
    }
    finish(step.outcome);
}

IpCheckout::Step IpCheckout::checkPublicIP() {
    const GetIpResult result = sendGetIp(client_, engine_.accessKeys().get().current);
    // Only Failed counts as unanswered: NotValid and Refused are replies from the server.
    lastKeyAnswered_ = result.outcome != GetIpOutcome::Failed;
    Step step;
    switch (result.outcome) {
    case GetIpOutcome::Answered: {
        const std::string& address = result.text;
        // The previous address is copied before setPublicAddress overwrites it.
        const std::string last = engine_.facts().publicAddress();
        engine_.facts().setPublicAddress(address);
        if (address == last) {
            log(LogKind::LOG, "Public IP " + address + " remains unchanged");
            step.outcome = IPCheckOutcome::Unchanged;
        } else {
            // An empty previous address means this is the first answer.
            log(LogKind::LOG, (last.empty() ? "Public IP is " : "Public IP has changed to ") + address);
            step.updateNeeded = true;
        }
        break;
    }
    case GetIpOutcome::NotValid:
    case GetIpOutcome::Refused:
        log(LogKind::LOG, result.outcome == GetIpOutcome::NotValid ? "Public IP not valid"
                                                                   : "Error when querying public IP");
        // finish stamps lastError again for every Error outcome.
        stamp(&IpStatusFacts::lastError);
        step.outcome = IPCheckOutcome::Error;
        break;
    case GetIpOutcome::Failed:
        step = failedRequest("Exception raised when checking IP: ", result.text);
        break;
    }
    return step;
}

IpCheckout::Step IpCheckout::updatePublicIP() {
    log(LogKind::LOG, "Updating public IP ...");
    const InstallationIdentity& identity = engine_.identity();
    // Sends the address the check just stored.
    const UpdateIpResult result =
        sendUpdateIp(client_, engine_.localIp(), identity.hostId, engine_.facts().publicAddress());
    Step step;
    switch (result.outcome) {
    case UpdateIpOutcome::Confirmed:
        log(LogKind::LOG, "Public IP updated to " + result.text);
        stamp(&IpStatusFacts::lastUpdate);
        step.outcome = IPCheckOutcome::Updated;
        break;
    case UpdateIpOutcome::Mismatch:
    case UpdateIpOutcome::NotValid:
        log(LogKind::LOG, "Error when updating public IP");
        stamp(&IpStatusFacts::lastError);
        step.outcome = IPCheckOutcome::Error;
        break;
    case UpdateIpOutcome::Refused:
        log(LogKind::LOG, "Error when updating public IP");
        // Only this case logs the server's own text; finish still stamps lastError for it.
        log(LogKind::SYS, "Result: " + result.text);
        step.outcome = IPCheckOutcome::Error;
        break;
    case UpdateIpOutcome::Failed:
        step = failedRequest("Exception raised when updating 'A' record: ", result.text);
        break;
    }
    return step;
}

IpCheckout::Step IpCheckout::failedRequest(const char* prefix, const std::string& failure) {
    stamp(&IpStatusFacts::lastException);
    // A request cut by shut-down fails too: then the run ends without a word.
    if (engine_.closingDown())
        return {.endRun = true};
    log(LogKind::ERR, prefix + oneLine(failure));
    return {.outcome = IPCheckOutcome::Exception};
}

void IpCheckout::finish(IPCheckOutcome outcome) {
    const IpCheckSettings& periods = engine_.settings().ipCheck;
    // Unchanged keeps the base period; the other outcomes switch to their own period.
    long period = periods.period;
    switch (outcome) {
    case IPCheckOutcome::Exception:
        show(IpStatusCode::Exception);
        stamp(&IpStatusFacts::lastException);
        period = periods.exceptionPeriod;
        break;
    case IPCheckOutcome::Error:
        show(IpStatusCode::Error);
        stamp(&IpStatusFacts::lastError);
        period = periods.retryPeriod;
        break;
    case IPCheckOutcome::Unchanged:
        show(IpStatusCode::Updated);
        break;
    case IPCheckOutcome::Updated:
        show(IpStatusCode::Updated);
        stamp(&IpStatusFacts::lastUpdate);
        period = periods.updatePeriod;
        break;
    }
    log(LogKind::LOG, "Next checkout in " + std::to_string(period) + " ms");
    log(LogKind::LOG, "");
    // A run always ends armed, whatever IPCheckActive says: "Check now" keeps the checks going.
    timer_.arm(milliseconds(period));
}

void IpCheckout::rearm(const std::function<void()>& showSettings) {
    const IpCheckSettings& settings = engine_.settings().ipCheck;
    // The first re-arming shows the state either way: off from the start is as much news as switching off.
    const bool stateDiffers = !stateShown_ || timer_.isEnabled() != settings.active;
    stateShown_ = true;
    // Interval first, so enabling starts with the new period; an unchanged interval leaves a
    // running countdown alone.
    timer_.setInterval(milliseconds(settings.period));
    showSettings();
    timer_.setEnabled(settings.active);
    if (!stateDiffers)
        return;
    // Off: unknown, which looks like checking.
    show(settings.active ? IpStatusCode::Checking : IpStatusCode::Unknown);
    // Switching on starts a check at once instead of waiting a full period.
    if (settings.active)
        onCheckoutTimer();
}

void IpCheckout::renewAccessKeys() {
    AccessKeys& keys = engine_.accessKeys();
    // The new current key is random; the old current key moves into the second place.
    keys.set({randomKey(AccessKeys::length), keys.get().current});
}

void IpCheckout::show(IpStatusCode code) {
    engine_.facts().setIpStatusCode(code);
}

void IpCheckout::stamp(MainWindowFacts::IpStatusTime which) {
    engine_.facts().stampIpStatus(which, engine_.clock().now());
}

void IpCheckout::log(LogKind kind, const std::string& text) {
    engine_.log().writeLog(kind, text);
}

} // namespace sentrovel
