#pragma once

#include "CentralServerClient.h"

#include <string>
#include <string_view>

namespace sentrovel {

enum class GetIpOutcome { Answered, NotValid, Refused, Failed };
enum class UpdateIpOutcome { Confirmed, Mismatch, NotValid, Refused, Failed };

std::string_view to_string(GetIpOutcome outcome);
std::string_view to_string(UpdateIpOutcome outcome);

// An outcome with what it carries: the address (Answered, Confirmed,
// Mismatch), the trimmed reply (Refused) or the failure text (Failed).
template <typename Outcome> struct IpCommandResult {
    Outcome outcome;
    std::string text;
};
using GetIpResult = IpCommandResult<GetIpOutcome>;
using UpdateIpResult = IpCommandResult<UpdateIpOutcome>;

std::string getIpCommandText(std::string_view accessKey);
std::string updateIpCommandText(std::string_view localIP, std::string_view hostId);

// An address between the tags that is not an IPv4 or IPv6 address text makes the reply not valid.
GetIpResult evaluateGetIp(const std::string& reply);
// `reported` is the address the update stands for (LastPublicIP).
UpdateIpResult evaluateUpdateIp(const std::string& reply, std::string_view reported);

// getip and updateip sent through the caller's client.
GetIpResult sendGetIp(CentralServerClient& client, std::string_view accessKey);
UpdateIpResult sendUpdateIp(CentralServerClient& client, std::string_view localIP, std::string_view hostId,
                            std::string_view reported);

} // namespace sentrovel
