#pragma once

#include <string>
#include <string_view>

namespace sentrovel {

enum class ServerUsersCommandKind { Load = 0, Delete = 1, Add = 2, Edit = 3, Test = 4 };

// How each kind is sent, judged and logged.
struct ServerUsersCommandRule {
    std::string_view successCode; // searched anywhere in the trimmed reply
    std::string_view firstLine;   // logged before the command is sent
    std::string_view successLine;
    std::string_view failureLine;
};

const ServerUsersCommandRule& commandRule(ServerUsersCommandKind kind);

std::string loadCommandText();
std::string deleteCommandText(std::string_view name);
std::string addCommandText(std::string_view name, std::string_view password);
std::string editCommandText(std::string_view name, std::string_view password);
std::string testCommandText(std::string_view name);

} // namespace sentrovel
