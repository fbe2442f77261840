/*
 * Builds the getip and updateip command texts, sends them through a CentralServerClient and
 * classifies the reply. A transport failure becomes Failed with the client's text. Otherwise the
 * reply must hold one of two status markers or it is Refused with the reply itself. The text
 * between the PublicIP tags must then read as an IP address, or the outcome is NotValid. updateip
 * also compares that address with the one the caller reported.
 */
#include "IpCommands.h"

#include "ReplyText.h"
#include "base/LocalAddress.h"
#include "core/Engine.h"

namespace sentrovel {

namespace {

constexpr std::string_view openTag = "<PublicIP>";
constexpr std::string_view closeTag = "</PublicIP>";

bool containsEither(const std::string& reply, std::string_view first, std::string_view second) {
    return reply.find(first) != std::string::npos || reply.find(second) != std::string::npos;
}

} // namespace

std::string_view to_string(GetIpOutcome outcome) {
    switch (outcome) {
    case GetIpOutcome::Answered:
        return "Answered";
    case GetIpOutcome::NotValid:
        return "NotValid";
    case GetIpOutcome::Refused:
        return "Refused";
    case GetIpOutcome::Failed:
        return "Failed";
    }
    // A value outside the listed enumerators falls through to an empty view.
    return "";
}

std::string_view to_string(UpdateIpOutcome outcome) {
    switch (outcome) {
    case UpdateIpOutcome::Confirmed:
        return "Confirmed";
    case UpdateIpOutcome::Mismatch:
        return "Mismatch";
    case UpdateIpOutcome::NotValid:
        return "NotValid";
    case UpdateIpOutcome::Refused:
        return "Refused";
    case UpdateIpOutcome::Failed:
        return "Failed";
    }
    return "";
}

// The text starts with '&' because it is appended after RequestPrefix in the request target.
std::string getIpCommandText(std::string_view accessKey) {
    return "&command=getip&accesskey=" + std::string(accessKey);
}

std::string updateIpCommandText(std::string_view localIP, std::string_view hostId) {
    return "&command=updateip&localip=" + std::string(localIP) + "&licenseid=" + std::string(hostId) +
           "&version=" + centralServerVersionText();
}

GetIpResult evaluateGetIp(const std::string& reply) {
    // The markers may stand anywhere in the reply; without either, the whole trimmed reply is kept
    // as the Refused text.
    if (!containsEither(reply, "302 ::", "201 ::"))
        return {GetIpOutcome::Refused, reply};
    // The reply travels over plain HTTP: anyone on the path may answer in the server's place,
    // so only an address text is taken as an address.
    const auto address = textBetweenTags(reply, openTag, closeTag);
    if (!address || !isIpAddressText(*address))
        return {GetIpOutcome::NotValid, ""};
    return {GetIpOutcome::Answered, *address};
}

UpdateIpResult evaluateUpdateIp(const std::string& reply, std::string_view reported) {
    if (!containsEither(reply, "301 ::", "202 ::"))
        return {UpdateIpOutcome::Refused, reply};
    const auto address = textBetweenTags(reply, openTag, closeTag);
    if (!address || !isIpAddressText(*address))
        return {UpdateIpOutcome::NotValid, ""};
    return {*address == reported ? UpdateIpOutcome::Confirmed : UpdateIpOutcome::Mismatch, *address};
}

GetIpResult sendGetIp(CentralServerClient& client, std::string_view accessKey) {
    const CommandResult result = client.runCommand(getIpCommandText(accessKey));
    // Only a reply the client actually received is evaluated; a failure's text passes through
    // unchanged.
    return result.failed ? GetIpResult{GetIpOutcome::Failed, result.text} : evaluateGetIp(result.text);
}

UpdateIpResult sendUpdateIp(CentralServerClient& client, std::string_view localIP, std::string_view hostId,
                            std::string_view reported) {
    const CommandResult result = client.runCommand(updateIpCommandText(localIP, hostId));
    return result.failed ? UpdateIpResult{UpdateIpOutcome::Failed, result.text}
                         : evaluateUpdateIp(result.text, reported);
}

} // namespace sentrovel
