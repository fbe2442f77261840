#pragma once

#include <string>
#include <string_view>

namespace sentrovel {

// What the log shows in the place of a secret: that one was there, not what it was.
inline constexpr std::string_view hiddenText = "<hidden>";

// Whether a blank ends a parameter's value: it does in a request line ("GET /?a=1 HTTP/1.1"),
// it does not in a URL sent verbatim, whose values may hold blanks.
enum class Blanks { EndValues, BelongToValues };

// The text with the value of every parameter that carries a key or a password ("accesskey",
// "key", "pass", "password", names in any case, at the start or after "?", "&", ";" or a
// blank) replaced by "<hidden>": the central server's commands, a request line, a Referer
// that carries a link.
std::string withSecretParametersHidden(std::string_view text, Blanks blanks = Blanks::EndValues);

// A request header line as the log shows it: the credentials of an Authorization header
// after its scheme ("Authorization: Basic <hidden>"), each cookie's value ("a=<hidden>"),
// and secret parameters in any other value, hidden.
std::string headerLineForLog(std::string_view line);

// A session identifier as the log shows it: enough of its start to follow one session from
// line to line, too little to take it over.
std::string sessionIdForLog(std::string_view id);

} // namespace sentrovel
