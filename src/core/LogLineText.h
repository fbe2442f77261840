#pragma once

#include <string>
#include <string_view>

namespace sentrovel {

// Text as one log line holds it: a line break or another control character
// (codes 0 to 31 and 127) is written as an escape (\r, \n, \t, else \xHH), so
// text from outside (a reply, a request, a file name) can neither end the line
// early nor forge the next one, nor reach a terminal as a control sequence.
std::string escapedLogText(std::string_view text);

} // namespace sentrovel
