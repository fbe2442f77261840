#include "ServerAccount.h"

#include "ReplyText.h"

namespace sentrovel {

ServerAccountList parseServerAccounts(std::string_view reply) {
    static constexpr std::string_view passClose = "</Pass>";
    ServerAccountList accounts;
    std::string_view rest = reply;
    while (true) {
        const auto name = textBetweenTags(rest, "<Name>", "</Name>");
        const auto password = textBetweenTags(rest, "<Pass>", passClose);
        if (!name || !password)
            break;
        accounts.push_back({*name, *password});
        rest.remove_prefix(rest.find(passClose) + passClose.size());
    }
    return accounts;
}

} // namespace sentrovel
