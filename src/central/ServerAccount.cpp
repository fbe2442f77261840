#include "ServerAccount.h"

#include <optional>

namespace sentrovel {

namespace {

// The first occurrence of a tag at or after a position that only moves forward: each tag is
// searched for once over the whole reply, however many records it holds.
class NextTag {
public:
    NextTag(std::string_view reply, std::string_view tag) : reply_(reply), tag_(tag) {}
    std::size_t from(std::size_t position) {
        if (!searched_ || (at_ != std::string_view::npos && at_ < position))
            at_ = reply_.find(tag_, position);
        searched_ = true;
        return at_;
    }
    std::size_t size() const { return tag_.size(); }

private:
    std::string_view reply_, tag_;
    std::size_t at_ = std::string_view::npos;
    bool searched_ = false;
};

// The text between the first open and the first close at or after position (empty when the
// close comes before the end of the open); none when either is missing.
std::optional<std::string> textBetween(std::string_view reply, std::size_t position, NextTag& open,
                                       NextTag& close) {
    const std::size_t start = open.from(position), end = close.from(position);
    if (start == std::string_view::npos || end == std::string_view::npos)
        return std::nullopt;
    const std::size_t from = start + open.size();
    return end > from ? std::string(reply.substr(from, end - from)) : std::string();
}

} // namespace

ServerAccountList parseServerAccounts(std::string_view reply) {
    NextTag nameOpen(reply, "<Name>"), nameClose(reply, "</Name>"), passOpen(reply, "<Pass>"),
        passClose(reply, "</Pass>");
    ServerAccountList accounts;
    std::size_t rest = 0;
    while (true) {
        const auto name = textBetween(reply, rest, nameOpen, nameClose);
        const auto password = textBetween(reply, rest, passOpen, passClose);
        if (!name || !password)
            break;
        accounts.push_back({*name, *password});
        rest = passClose.from(rest) + passClose.size();
    }
    return accounts;
}

} // namespace sentrovel
