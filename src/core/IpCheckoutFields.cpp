/*
 * Converts between the engine's IP-check periods in milliseconds and the tab's four fields in
 * whole seconds, checking the fields in a fixed order and stopping at the first that fails.
 */
#include "IpCheckoutFields.h"

#include <charconv>

namespace sentrovel {

namespace {

std::string secondsText(long milliseconds) {
    // Integer division drops the remainder, so 1500 ms shows as "1".
    return std::to_string(milliseconds / 1000);
}

// Milliseconds of a field of whole seconds; none when the text is not one (blanks around it are allowed).
std::optional<long> fieldMilliseconds(const std::string& text) {
    // Only spaces are trimmed; a tab or any other blank keeps the text from being read as a
    // number.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::nullopt;
    const auto last = text.find_last_not_of(' ');
    long seconds = 0;
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    if (*begin < '0' || *begin > '9')
        return std::nullopt; // no sign: the field takes digits only
    // The whole trimmed text must be consumed: " 30 " gives 30000, "3 0" stops early and is
    // refused, and a value too large for long sets an error.
    const auto [stop, error] = std::from_chars(begin, end, seconds);
    if (error != std::errc() || stop != end || seconds > largestPeriodSeconds)
        return std::nullopt;
    return seconds * 1000;
}

} // namespace

IpCheckoutFields ipCheckoutFields(const IpCheckSettings& settings) {
    return {secondsText(settings.period), secondsText(settings.retryPeriod),
            secondsText(settings.exceptionPeriod), secondsText(settings.updatePeriod), settings.active};
}

IpCheckoutReading readIpCheckoutFields(const IpCheckoutFields& fields) {
    struct Field {
        const std::string& text;
        long IpCheckSettings::*period;
        IpCheckoutField name;
        const char* label;
    };
    const Field table[] = {
        {fields.checkoutPeriod, &IpCheckSettings::period, IpCheckoutField::CheckoutPeriod, "Checkout period"},
        {fields.retryPeriod, &IpCheckSettings::retryPeriod, IpCheckoutField::RetryPeriod, "Retry period"},
        {fields.exceptionPeriod, &IpCheckSettings::exceptionPeriod, IpCheckoutField::ExceptionPeriod,
         "Exception period"},
        {fields.updatePeriod, &IpCheckSettings::updatePeriod, IpCheckoutField::UpdatePeriod, "Update period"},
    };
    IpCheckoutReading reading;
    reading.settings.active = fields.active;
    // Fields that pass before a failing one are already stored in the reading's settings; those
    // after it keep their defaults.
    for (const Field& field : table) {
        const auto milliseconds = fieldMilliseconds(field.text);
        if (!milliseconds) {
            reading.error = IpCheckoutFieldError{
                field.name, std::string(field.label) + ": enter a whole number of seconds from 0 to " +
                                std::to_string(largestPeriodSeconds) + "."};
            return reading;
        }
        // The member pointer lets one loop fill each period.
        reading.settings.*field.period = *milliseconds;
    }
    return reading;
}

} // namespace sentrovel
