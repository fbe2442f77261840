#pragma once

#include <string>
#include <string_view>

namespace sentrovel {

// A character below 32 or DEL: it would end a line early, break a request line or
// reach a terminal as a control sequence.
bool holdsControlCharacter(std::string_view text);

// Appends text as one log line holds it: a control character is written as an
// escape (\r, \n, \t, else \xHH), so text from outside (a reply, a request, a
// file name) can neither end the line early nor forge the next one.
void appendLogText(std::string& line, std::string_view text);

} // namespace sentrovel
