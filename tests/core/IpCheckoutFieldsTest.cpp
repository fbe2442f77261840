/*
 * Checks the conversion between IpCheckSettings, kept in milliseconds, and the text fields of the
 * tab, shown in whole seconds. The settings hold the checkout, retry, exception and update periods
 * and an active flag.
 */
#include "core/IpCheckoutFields.h"

#include <gtest/gtest.h>

namespace sentrovel {
namespace {

TEST(IpCheckoutFields, TheTabShowsWholeSecondsRoundedDown) {
    // The division drops the remainder: 120999 ms shows as 120 and 16500 ms as 16.
    const IpCheckSettings settings{120999, 15000, 16500, 300000, false};
    EXPECT_EQ(ipCheckoutFields(settings), (IpCheckoutFields{"120", "15", "16", "300", false}));
}

// Each failing row has exactly one bad field, and the error must name that field. Seconds may run
// from 0 to 2147483, because 2147483 × 1000 = 2147483000 still fits in 2^31 − 1. Spaces around the
// number and leading zeros are accepted; a sign, a letter or a space inside the number is not.
TEST(IpCheckoutFields, AllFourAreReadBeforeAnyIsTaken) {
    struct Row {
        IpCheckoutFields fields;
        std::optional<IpCheckoutField> error; // none: read
        IpCheckSettings read;
    };
    using enum IpCheckoutField;
    const Row rows[] = {
        {{"10", "16", "15", "300", true}, std::nullopt, {10000, 16000, 15000, 300000, true}},
        {{" 7 ", "0", "00015", "2147483", false}, std::nullopt, {7000, 0, 15000, 2147483000, false}},
        {{"", "16", "15", "300", true}, CheckoutPeriod, {}},
        {{"120", "16", "15", "   ", true}, UpdatePeriod, {}},
        {{"120", "2147484", "15", "300", true}, RetryPeriod, {}}, // 2147484000 ms is past 2^31 - 1
        {{"120", "15", "99999999999999999999", "300", true}, ExceptionPeriod, {}},
        {{"120", "15", "-5", "300", true}, ExceptionPeriod, {}},
        {{"120", "15", "+5", "300", true}, ExceptionPeriod, {}},
        {{"12a", "15", "15", "300", true}, CheckoutPeriod, {}},
        {{"1 2", "15", "15", "300", true}, CheckoutPeriod, {}},
    };
    for (const auto& row : rows) {
        const IpCheckoutReading reading = readIpCheckoutFields(row.fields);
        const std::string where = row.fields.checkoutPeriod + "/" + row.fields.retryPeriod + "/" +
                                  row.fields.exceptionPeriod + "/" + row.fields.updatePeriod;
        if (!row.error) {
            ASSERT_FALSE(reading.error) << where << ": " << reading.error->message;
            EXPECT_EQ(reading.settings.period, row.read.period) << where;
            EXPECT_EQ(reading.settings.retryPeriod, row.read.retryPeriod) << where;
            EXPECT_EQ(reading.settings.exceptionPeriod, row.read.exceptionPeriod) << where;
            EXPECT_EQ(reading.settings.updatePeriod, row.read.updatePeriod) << where;
            EXPECT_EQ(reading.settings.active, row.read.active) << where;
        } else {
            ASSERT_TRUE(reading.error) << where;
            EXPECT_EQ(reading.error->field, *row.error) << where;
        }
    }
}

TEST(IpCheckoutFields, TheErrorNamesTheField) {
    const auto reading = readIpCheckoutFields({"120", "15", "15", "", true});
    ASSERT_TRUE(reading.error);
    // The message gives the field's label and then the allowed range.
    EXPECT_EQ(reading.error->message, "Update period: enter a whole number of seconds from 0 to 2147483.");
}

} // namespace
} // namespace sentrovel
