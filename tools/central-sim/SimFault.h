#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sentrovel::sim {

// How the simulator misbehaves for one command, for tests and demonstrations.
enum class SimFault {
    None,      // answer as the central server does
    Refuse,    // a reply without the command's success code
    Error,     // the success code, but nothing usable with it (no address, no records)
    Mismatch,  // updateip confirms another address than the one it saw
    Close,     // start the reply, then close the connection in the middle of it
    Status500, // answer 500 Internal Server Error
    Redirect,  // answer 302 Found to another address
    Hang,      // accept the request and never answer (until the simulator stops)
};

std::string_view to_string(SimFault fault);
std::optional<SimFault> parseSimFault(std::string_view text);

// The seven commands the simulator answers.
inline constexpr std::string_view simCommands[] = {"getip",   "updateip", "getusers", "testuser",
                                                   "adduser", "edituser", "deluser"};

} // namespace sentrovel::sim
