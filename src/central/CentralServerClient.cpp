#include "CentralServerClient.h"

#include "CurlTransfer.h"
#include "ReplyText.h"
#include "ScopedFlag.h"
#include "core/Engine.h"

#include <QCoreApplication>

namespace sentrovel {

CentralServerEndpoint centralServerEndpoint(const Engine& engine) {
    const EngineSettings& settings = engine.settings();
    return {settings.ipServer, engine.RequestPrefix(), settings.ipServerConnectTimeout,
            settings.ipServerTimeout};
}

CentralServerClient::CentralServerClient(EndpointSource endpoint, EventLog& log)
    : endpoint_(std::move(endpoint)), log_(log) {}

CommandResult CentralServerClient::CentralServerCommand(std::string_view commandText) {
    const CentralServerEndpoint endpoint = endpoint_();
    const auto [serverUrl, path] = splitServerUrl(endpoint.ipServer);
    const std::string target = path + endpoint.requestPrefix + std::string(commandText);
    // A line end inside the target would split the request line and smuggle in headers.
    if (holdsControlCharacter(serverUrl + target))
        return {true,
                "The command was not sent: a name, password or setting in it holds a control character"};
    log_.WriteLog(LogKind::SYS, "HTTP command: " + serverUrl + target);

    ScopedFlag busy(busy_);
    cutRequested_ = false;
    try {
        CurlTransfer transfer({serverUrl, target, endpoint.connectTimeout, endpoint.totalTimeout});
        while (!transfer.advance(eventSlice)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (cutRequested_)
                return {true, "Connection closed"};
        }
        if (!transfer.succeeded())
            return {true, transfer.failureText()};
        return {false, trimmedReply(transfer.body())};
    } catch (const std::exception& error) {
        return {true, error.what()};
    }
}

void CentralServerClient::cut() {
    if (busy_)
        cutRequested_ = true;
}

} // namespace sentrovel
