#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sentrovel {

// The reply without the characters 0 to 32 at either end (blanks, tabs, line ends).
std::string trimmedReply(std::string_view body);

// The text between the first `open` and the first `close`; empty when the
// close comes before the end of the open; none when either is missing.
std::optional<std::string> textBetweenTags(std::string_view text, std::string_view open,
                                           std::string_view close);

// Every CR LF replaced by ": ", so a failure text stays on one log line.
std::string oneLine(std::string_view text);

} // namespace sentrovel
