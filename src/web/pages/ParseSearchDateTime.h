#pragma once

#include "base/Clock.h"

#include <string>
#include <string_view>

namespace sentrovel {

// What ParseSearchDateTime gives for a text it cannot read.
inline constexpr const char* searchError = "error";

// The time stamp "yyyymmdd_hhnnss" (second 0) of a search text, either
// "hh:nn" on the position's date (today's when the position is a live marker)
// or "hh:nn dd/mm/yyyy"; searchError when a part is missing or out of range.
std::string parseSearchDateTime(std::string_view position, std::string_view text, const Clock& clock);

} // namespace sentrovel
