#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sentrovel {

// A web account kept on the central server; names and passwords compare exactly.
struct ServerAccount {
    std::string name;
    std::string password;

    bool operator==(const ServerAccount&) const = default;
};

using ServerAccountList = std::vector<ServerAccount>;

// The accounts of a getusers reply, in reply order: each "<Name>..</Name>"
// and "<Pass>..</Pass>" pair; text around the records is ignored.
ServerAccountList parseServerAccounts(std::string_view reply);

} // namespace sentrovel
