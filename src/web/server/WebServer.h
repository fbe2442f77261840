#pragma once

#include "MainWindowRequest.h"
#include "WebSessionEvents.h"
#include "core/Engine.h"
#include "core/EngineServices.h"
#include "http/HttpServer.h"
#include "http/MainThreadSync.h"
#include "http/SelfSignedCertificate.h"

#include <chrono>

namespace sentrovel {

// The warning logged once each time logged-in viewers fill the session table.
std::string tableFullText(std::size_t maxSessions);

// The web server as the engine runs it: started and stopped by
// setWebServerState on the main thread, configured from Engine.ini, with the
// program's connect and session handlers. The request handler is plugged in
// with setRequestHandler() before the first start.
class WebServer final : public WebServerControl {
public:
    explicit WebServer(Engine& engine);
    ~WebServer() override;

    bool setRunning(bool wanted) override { return setWebServerState(wanted); }
    // Makes the server's state follow `wanted`, shows it and logs it; answers whether it runs.
    bool setWebServerState(bool wanted);

    void setRequestHandler(RequestHandler& handler) { server_.setRequestHandler(handler); }
    HttpServer& server() { return server_; }
    // Grid rows and log lines from any thread, run on the main thread.
    MainWindowRequestChannel& sessionSync() { return channel_; }
    Engine& engine() { return engine_; }

    // Stops the server, if it runs, and waits for its workers, serving their hand-offs
    // to the main thread meanwhile, also after an earlier stop that timed out: then
    // nothing they use is in use any more. False when some are still busy after `limit`.
    bool finishWorkers(std::chrono::milliseconds limit);

private:
    HttpServerConfig configFromSettings() const;
    bool changeState(bool wanted);
    // Stops the server; requests that outlast the stop's wait are logged and left running.
    void stop();
    void warnOfCappedConnections();
    void showState();
    // Opens the HTTPS port beside the running plain one, making the installation's certificate
    // when there is none, and logs the outcome; a failure leaves the plain port serving.
    void startEncrypted();
    // The certificate's context, made first when there is none; logs what it did.
    std::shared_ptr<const TlsContext> loadCertificate();
    CertificateNames certificateNames() const;
    void connectionAccepted();

    Engine& engine_;
    MainThreadSync mainThread_;
    MainWindowRequestChannel channel_;
    WebSessionEvents sessionEvents_;
    HttpServer server_;
};

} // namespace sentrovel
