#pragma once

#include <string_view>

// The names of a web session's values and what each means. A session starts with the values of
// startValues (after "SessionID"), then "PublicIP" and, when it found a row in the sessions grid,
// "Index"; the request router reads and changes the rest.
namespace sentrovel::session_value {

inline constexpr std::string_view SessionID = "SessionID"; // the session's identifier
inline constexpr std::string_view PublicIP = "PublicIP"; // the address it was created from; nothing reads it
inline constexpr std::string_view Index = "Index";       // its row in the sessions grid, 1 to 20
// "1" once an access key admitted the session (single authentication); anything else, or no
// value at all, is not admitted.
inline constexpr std::string_view Auth = "Auth";
inline constexpr std::string_view admitted = "1";
inline constexpr std::string_view notAdmitted = "0";
inline constexpr std::string_view UserName = "UserName";   // shown on the index page
inline constexpr std::string_view LocalMode = "LocalMode"; // "1": the viewer is on the local network
inline constexpr std::string_view Scripts = "Scripts";     // "1": page scripts on
inline constexpr std::string_view Thumbs = "Thumbs";       // "1": thumbs mode, else snaps
inline constexpr std::string_view Current = "Current"; // the snapshot shown: a time stamp or the live marker
inline constexpr std::string_view Status = "Status";   // the text of the last site page or picture

struct StartValue {
    std::string_view name, value;
};
// The values every session starts with, in order, after its "SessionID".
inline constexpr StartValue startValues[] = {{Scripts, "1"},   {Auth, notAdmitted}, {Status, ""},
                                             {Current, "now"}, {Thumbs, "0"},       {UserName, ""},
                                             {LocalMode, "0"}};

} // namespace sentrovel::session_value
