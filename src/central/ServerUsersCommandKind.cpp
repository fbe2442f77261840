/*
 * Gives each users command kind its reply code and log lines, and builds the query text sent for
 * each kind.
 */
#include "ServerUsersCommandKind.h"

namespace sentrovel {

// The table is built once and answered by reference; its views point at string literals, so they
// stay valid.
const ServerUsersCommandRule& commandRule(ServerUsersCommandKind kind) {
    // In kind order. A Load succeeds only with at least one record besides its code.
    static constexpr ServerUsersCommandRule rules[] = {
        {"203 ::", "Loading server web users ...", "Server web users retrieved successfully",
         "Error when retrieving server web users"},
        {"204 ::", "Deleting server web user ...", "User deleted successfully", "Error when deleting user"},
        {"205 ::", "Adding server web user ...", "User added successfully", "Error when adding user"},
        {"206 ::", "Editing server web user ...", "User edited successfully", "Error when editing user"},
        // One colon: the central server's "available" code is looser than the others.
        {"207 :", "Testing server web user ...", "User name available", "User name already registered"},
    };
    // The enum values 0 to 4 index the table directly, so a new kind needs its rule at the same
    // position in both.
    return rules[static_cast<int>(kind)];
}

std::string loadCommandText() {
    return "&command=getusers";
}

std::string deleteCommandText(std::string_view name) {
    return "&command=deluser&name=" + std::string(name);
}

std::string addCommandText(std::string_view name, std::string_view password) {
    return "&command=adduser&name=" + std::string(name) + "&pass=" + std::string(password);
}

std::string editCommandText(std::string_view name, std::string_view password) {
    return "&command=edituser&name=" + std::string(name) + "&pass=" + std::string(password);
}

std::string testCommandText(std::string_view name) {
    return "&command=testuser&name=" + std::string(name);
}

} // namespace sentrovel
