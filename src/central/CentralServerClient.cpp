#include "CentralServerClient.h"

#include "CurlTransfer.h"
#include "ReplyText.h"
#include "base/FailureReport.h"
#include "base/HiddenSecrets.h"
#include "base/LogLineText.h"
#include "core/Engine.h"

#include <QCoreApplication>

namespace sentrovel {

CentralServerEndpoint centralServerEndpoint(const Engine& engine) {
    const EngineSettings& settings = engine.settings();
    return {settings.ipServer, engine.requestPrefix(), settings.ipServerConnectTimeout,
            settings.ipServerTimeout};
}

CentralServerClient::CentralServerClient(EndpointSource endpoint, EventLog& log, BusyListener onBusyChanged)
    : endpoint_(std::move(endpoint)), log_(log), onBusyChanged_(std::move(onBusyChanged)) {}

CommandResult CentralServerClient::runCommand(std::string_view commandText) {
    const CentralServerEndpoint endpoint = endpoint_();
    const auto [serverUrl, path] = splitServerUrl(endpoint.ipServer);
    const std::string target = path + endpoint.requestPrefix + std::string(commandText);
    // A line end inside the target would split the request line and smuggle in headers.
    if (holdsControlCharacter(serverUrl + target))
        return {true,
                "The command was not sent: a name, password or setting in it holds a control character"};
    // The customer key, the access key and account passwords are not the log's to keep.
    log_.writeLog(LogKind::SYS,
                  "HTTP command: " + withSecretParametersHidden(serverUrl + target, Blanks::BelongToValues));

    cutRequested_ = false;
    setBusy(true);
    CommandResult result = send(serverUrl, target, endpoint);
    setBusy(false);
    return result;
}

void CentralServerClient::setBusy(bool busy) {
    busy_ = busy;
    if (onBusyChanged_)
        guardedCall([&] { onBusyChanged_(busy); });
}

CommandResult CentralServerClient::send(const std::string& serverUrl, const std::string& target,
                                        const CentralServerEndpoint& endpoint) {
    try {
        CurlTransfer transfer({serverUrl, target, endpoint.connectTimeout, endpoint.totalTimeout});
        // Each pass blocks until something happens (the transfer's socket or timer, a
        // hand-off, a button) and handles it at once; nothing waits for a time slice.
        while (!transfer.ended() && !cutRequested_)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (!transfer.ended())
            return {true, "Connection closed"};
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
