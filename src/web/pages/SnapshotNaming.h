#pragma once

#include <string>
#include <string_view>

namespace sentrovel {

// Up to count characters of text from the 1-based position from; empty when
// count is not positive or from lies past the end. Snapshot names are cut at
// fixed positions this way, whether or not they follow the naming rule.
std::string_view copyChars(std::string_view text, long from, long count);

// "snapshot_" + site number: the names a site's listing takes.
std::string sitePrefix(int site);

// The time stamp of a stored snapshot's name (characters 12 to 26).
std::string_view stampOf(std::string_view name);

// The day of month of a stored snapshot's name (characters 18 and 19).
std::string_view dayOfMonthOf(std::string_view name);

// Whether a text names a position a page may be asked to show: a live marker ("now", "thu") or
// a time stamp yyyymmdd_hhnnss of a real date and time of day.
bool isPositionText(std::string_view text);

// "snapshot_" + the "index" text as received + "_" + position + ".jpg".
std::string snapshotImageName(std::string_view indexText, std::string_view position);

} // namespace sentrovel
