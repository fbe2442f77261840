#include "WebServer.h"

#include <algorithm>
#include <stdexcept>

namespace sentrovel {

WebServer::WebServer(Engine& engine)
    : engine_(engine), channel_(mainThread_, engine.state(), engine.log()),
      sessionEvents_(channel_, engine.clock(), engine.AdminView()), server_(mainThread_, engine.clock()) {
    server_.OnConnect = [this] { IdHTTPServerMainConnect(); };
    server_.sessionHandlers.OnSessionStart = [this](TIdHTTPSession& session) {
        sessionEvents_.IdHTTPServerMainSessionStart(session);
    };
    server_.sessionHandlers.OnSessionEnd = [this](TIdHTTPSession& session) {
        sessionEvents_.IdHTTPServerMainSessionEnd(session);
    };
    server_.OnError = [this](const std::string& text) { engine_.log().WriteLog(LogKind::ERR, text); };
}

WebServer::~WebServer() = default;

HttpServerConfig WebServer::configFromSettings() const {
    using std::chrono::seconds;
    const EngineSettings& settings = engine_.settings();
    // A port the system cannot have fails the start like a port in use, instead of wrapping to another one.
    if (settings.httpServerPort < 1 || settings.httpServerPort > 65535)
        throw std::out_of_range("HTTPServerPort " + std::to_string(settings.httpServerPort));
    HttpServerConfig config;
    config.DefaultPort = static_cast<unsigned short>(settings.httpServerPort);
    // A negative time-out would end every session at once: it switches sessions off, as 0 does.
    config.SessionTimeOut = seconds(std::max(0L, settings.sessionTimeOutSeconds));
    config.limits.maxBodySize = static_cast<std::size_t>(settings.maxBodySize);
    config.idleTimeout = seconds(settings.idleTimeoutSeconds);
    config.headerTimeout = seconds(settings.headerTimeoutSeconds);
    config.maxConnections = static_cast<std::size_t>(settings.maxConnections);
    config.maxConnectionsPerAddress = static_cast<std::size_t>(settings.maxConnectionsPerAddress);
    config.maxSessions = static_cast<std::size_t>(settings.maxSessions);
    return config;
}

bool WebServer::changeState(bool wanted) {
    try {
        if (wanted) {
            server_.start(configFromSettings());
            channel_.startShowingActivity();
        } else {
            server_.stop();
            channel_.stopShowingActivity();
        }
        return true;
    } catch (const std::exception&) {
        channel_.stopShowingActivity();
        engine_.settings().httpServerActive = false;
        try {
            server_.stop();
        } catch (const std::exception&) {
            // Already reported below; the server is off either way.
        }
        engine_.log().WriteLog(LogKind::ERR, "Error when activating server: server port may be in use");
        return false;
    }
}

bool WebServer::SetWebServerState(bool wanted) {
    changeState(wanted);
    showState();
    return server_.Active();
}

void WebServer::showState() {
    const bool active = server_.Active();
    MainWindowState& window = engine_.state();
    window.setWebServerState(active, engine_.text(active ? "svb_StopWebServer" : "svb_StartWebServer"));
    EventLog& log = engine_.log();
    if (active) {
        window.setPanel(4, engine_.text("svb_WebServerStarted"));
        log.WriteLog(LogKind::LOG, "HTTP server started: listening on port " +
                                       std::to_string(engine_.settings().httpServerPort));
        log.WriteLog(LogKind::LOG,
                     HttpServerConfig().KeepAlive ? "Connection mode: keep alive" : "Connection mode: close");
    } else {
        window.setPanel(4, engine_.text("svb_WebServerStopped"));
        log.WriteLog(LogKind::LOG, "Web server stopped");
    }
    log.WriteLog(LogKind::LOG, "");
}

bool WebServer::finishWorkers(std::chrono::milliseconds limit) {
    if (server_.Active())
        SetWebServerState(false);
    return server_.waitForWorkers(std::chrono::steady_clock::now() + limit);
}

void WebServer::IdHTTPServerMainConnect() {
    if (engine_.admin().tracesConnections())
        channel_.logLine("HTTP server: connect");
}

} // namespace sentrovel
