#pragma once

#include "EngineSettings.h"

#include <optional>
#include <string>

namespace sentrovel {

// The "IP Checkout" tab of the settings dialog as the operator sees it: the four
// periods in whole seconds, as typed, and "Enable IP checkout".
struct IpCheckoutFields {
    std::string checkoutPeriod, retryPeriod, exceptionPeriod, updatePeriod;
    bool active = true;

    bool operator==(const IpCheckoutFields&) const = default;
};

enum class IpCheckoutField { CheckoutPeriod, RetryPeriod, ExceptionPeriod, UpdatePeriod };

struct IpCheckoutFieldError {
    IpCheckoutField field;
    std::string message; // names the field, for the operator
};

// What the tab shows for the engine's values: milliseconds divided by 1000, rounded down.
IpCheckoutFields ipCheckoutFields(const IpCheckSettings& settings);

// The four fields taken over, each seconds times 1000, not yet raised to the
// minimums; or the first field that is empty, not a whole number, or whose
// milliseconds do not fit a signed 32-bit value.
struct IpCheckoutReading {
    IpCheckSettings settings;
    std::optional<IpCheckoutFieldError> error;
};
IpCheckoutReading readIpCheckoutFields(const IpCheckoutFields& fields);

} // namespace sentrovel
