// A central server's reply, which travels over plain HTTP, so anyone on the path may write it:
// an address is taken only when it is an address text found in the reply, an update is confirmed
// only for the address reported, every account read is text of the reply, and the texts that
// reach the log are trimmed and on one line.
// Input: the address reported NUL the reply.
#include "FuzzInput.h"
#include "base/LocalAddress.h"
#include "central/IpCommands.h"
#include "central/ReplyText.h"
#include "central/ServerAccount.h"

namespace {

using namespace sentrovel;
using fuzz::require;

bool holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::size_t occurrences(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

template <typename Result> void requireAddressTaken(const Result& result, const std::string& reply) {
    require(isIpAddressText(result.text) && holds(reply, "<PublicIP>" + result.text + "</PublicIP>"),
            "an address taken is an address text between the reply's tags");
}

void checkGetIp(const std::string& reply) {
    const GetIpResult result = evaluateGetIp(reply);
    switch (result.outcome) {
    case GetIpOutcome::Answered:
        requireAddressTaken(result, reply);
        break;
    case GetIpOutcome::NotValid:
        require(result.text.empty(), "a reply not valid carries no address");
        break;
    case GetIpOutcome::Refused:
        require(result.text == reply, "a refusal carries the reply");
        break;
    case GetIpOutcome::Failed:
        fuzz::fail("a reply is never a failed transfer");
    }
}

void checkUpdateIp(const std::string& reply, const std::string& reported) {
    const UpdateIpResult result = evaluateUpdateIp(reply, reported);
    switch (result.outcome) {
    case UpdateIpOutcome::Confirmed:
    case UpdateIpOutcome::Mismatch:
        requireAddressTaken(result, reply);
        require((result.outcome == UpdateIpOutcome::Confirmed) == (result.text == reported),
                "confirmed exactly when the reply names the address reported");
        break;
    case UpdateIpOutcome::NotValid:
        require(result.text.empty(), "a reply not valid carries no address");
        break;
    case UpdateIpOutcome::Refused:
        require(result.text == reply, "a refusal carries the reply");
        break;
    case UpdateIpOutcome::Failed:
        fuzz::fail("a reply is never a failed transfer");
    }
}

void checkAccounts(const std::string& reply) {
    const ServerAccountList accounts = parseServerAccounts(reply);
    require(accounts.size() <= occurrences(reply, "</Pass>"), "one account per record at most");
    for (const auto& account : accounts) {
        // A close before its open reads as empty; any other text is the reply's, between its tags.
        require(account.name.empty() || holds(reply, "<Name>" + account.name + "</Name>"),
                "a name read is the reply's");
        require(account.password.empty() || holds(reply, "<Pass>" + account.password + "</Pass>"),
                "a password read is the reply's");
    }
}

void checkLogTexts(const std::string& reply) {
    const std::string trimmed = trimmedReply(reply);
    require(holds(reply, trimmed), "a trimmed reply is part of the reply");
    require(trimmed.empty() || (static_cast<unsigned char>(trimmed.front()) > 32 &&
                                static_cast<unsigned char>(trimmed.back()) > 32),
            "a trimmed reply has no blanks at either end");
    require(!holds(oneLine(reply), "\r\n"), "a failure text is one line");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::fields(data, size, 2);
    const std::string &reported = parts[0], &reply = parts[1];
    checkGetIp(reply);
    checkUpdateIp(reply, reported);
    checkAccounts(reply);
    checkLogTexts(reply);
    return 0;
}
