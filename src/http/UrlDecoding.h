#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sentrovel {

// "%" and two hexadecimal digits become that byte; a sequence that is not
// valid hexadecimal, and "%00", vanish; everything else ("+" too) is kept.
std::string urlDecode(std::string_view text);

// The other way: every byte but ASCII letters, digits and "-._~" as "%" and two hexadecimal
// digits, so any text, whatever its code page, can travel in a header or a query.
std::string urlEncode(std::string_view text);

// Splits at every "&", turns "+" into blanks, URL-decodes each piece. Empty
// pieces stay as empty entries; an empty text gives no entries.
std::vector<std::string> decodeParameters(std::string_view text);

// The value of the first "name=value" entry whose name matches without regard to case;
// none when no entry has that name (an entry without "=" names nothing).
std::optional<std::string> findParameter(const std::vector<std::string>& entries, std::string_view name);
// The same, empty when there is none.
std::string parameterValue(const std::vector<std::string>& entries, std::string_view name);

// Standard Base64; characters outside the alphabet are skipped, "=" ends the text.
std::string base64Decode(std::string_view text);

} // namespace sentrovel
