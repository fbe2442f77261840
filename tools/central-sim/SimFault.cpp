/*
 * Converts SimFault values to and from the names used on the command line and in /control, through
 * one table read both ways; matching is exact, so "Hang" does not parse.
 */
#include "SimFault.h"

#include <array>
#include <utility>

namespace sentrovel::sim {

namespace {
constexpr std::array<std::pair<SimFault, std::string_view>, 8> names{{
    {SimFault::None, "none"},
    {SimFault::Refuse, "refuse"},
    {SimFault::Error, "error"},
    {SimFault::Mismatch, "mismatch"},
    {SimFault::Close, "close"},
    {SimFault::Status500, "500"},
    {SimFault::Redirect, "redirect"},
    {SimFault::Hang, "hang"},
}};
} // namespace

std::string_view to_string(SimFault fault) {
    for (const auto& [value, name] : names)
        if (value == fault)
            return name;
    // Only reached for a value outside the table.
    return "";
}

std::optional<SimFault> parseSimFault(std::string_view text) {
    for (const auto& [value, name] : names)
        if (name == text)
            return value;
    return std::nullopt;
}

} // namespace sentrovel::sim
