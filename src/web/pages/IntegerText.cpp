/*
 * Reads a decimal int from text, and the site number from an index parameter.
 */
#include "IntegerText.h"

#include <charconv>

namespace sentrovel {

std::optional<int> parseInteger(std::string_view text) {
    // Only spaces are skipped, not tabs.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    // from_chars takes "-" but not "+".
    if (text.starts_with('+') && !text.starts_with("+-"))
        text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing text and values outside int are both rejected.
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

int siteNumberOf(std::string_view indexText) {
    return parseInteger(indexText).value_or(1);
}

} // namespace sentrovel
