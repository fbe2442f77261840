/*
 * Runs the engine's web server from its settings. It builds an HttpServerConfig from the settings,
 * starts or stops the HTTP server, logs each state change, and adds the HTTPS listener when
 * wanted. Server threads reach the engine through channel_, which blocks on main-window work, or
 * through mainThread_.post for the table-full warning. setWebServerState is the entry: changeState
 * turns failures into a log line and a stopped server, showState logs the result, and
 * startEncrypted adds HTTPS only to a running plain server.
 */
#include "WebServer.h"

#include "http/ServerCertificate.h"

#include <ctime>
#include <stdexcept>
#include <unistd.h>

namespace sentrovel {

// The warning logged when the session table is full; e.g. 50 gives "Web session table full
// (MaxSessions 50, ...".
std::string tableFullText(std::size_t maxSessions) {
    return "Web session table full (MaxSessions " + std::to_string(maxSessions) +
           ", every session logged in): new visitors get the \"Session ended\" page until a session ends";
}

WebServer::WebServer(Engine& engine)
    : engine_(engine), channel_(mainThread_, engine.facts(), engine.log()),
      sessionEvents_(channel_, engine.clock(), engine.adminView()), server_(mainThread_, engine.clock()) {
    server_.OnConnect = [this] { connectionAccepted(); };
    server_.sessionHandlers.OnSessionStart = [this](WebSession& session) {
        sessionEvents_.sessionStarted(session);
    };
    server_.sessionHandlers.OnSessionEnd = [this](WebSession& session) {
        sessionEvents_.sessionEnded(session);
    };
    // Posted rather than waited for, so the thread that found the table full does not block on the
    // main thread.
    server_.sessionHandlers.OnTableFull = [this](std::size_t maxSessions) {
        mainThread_.post(
            [this, maxSessions] { engine_.log().writeLog(LogKind::WRN, tableFullText(maxSessions)); });
    };
    server_.OnError = [this](const std::string& text) { engine_.log().writeLog(LogKind::ERR, text); };
}

WebServer::~WebServer() = default;

HttpServerConfig WebServer::configFromSettings() const {
    using std::chrono::seconds;
    const EngineSettings& settings = engine_.settings();
    // A port the system cannot have fails the start like a port in use, instead of wrapping to another one.
    if (settings.httpServerPort < 1 || settings.httpServerPort > 65535)
        throw std::out_of_range("HTTPServerPort " + std::to_string(settings.httpServerPort));
    // Fields not set here keep their HttpServerConfig defaults.
    HttpServerConfig config;
    config.DefaultPort = static_cast<unsigned short>(settings.httpServerPort);
    config.SessionTimeOut = seconds(settings.sessionTimeOutSeconds); // never negative once read
    config.limits.maxBodySize = static_cast<std::size_t>(settings.maxBodySize);
    config.idleTimeout = seconds(settings.idleTimeoutSeconds);
    config.headerTimeout = seconds(settings.headerTimeoutSeconds);
    config.maxConnections = static_cast<std::size_t>(settings.maxConnections);
    config.maxConnectionsPerAddress = static_cast<std::size_t>(settings.maxConnectionsPerAddress);
    config.maxSessions = static_cast<std::size_t>(settings.maxSessions);
    config.maxPendingBytes = static_cast<std::size_t>(settings.maxPendingBytes);
    return config;
}

bool WebServer::changeState(bool wanted) {
    try {
        if (wanted) {
            server_.start(configFromSettings());
            // Checked after the start, once server_ knows how many connections it may serve.
            warnOfCappedConnections();
            channel_.startShowingActivity();
        } else {
            stop();
        }
        return true;
    } catch (const std::exception&) {
        channel_.stopShowingActivity();
        try {
            server_.stop();
        } catch (const std::exception&) {
            // Already reported below; the server is off either way.
        }
        engine_.log().writeLog(LogKind::ERR, "Error when activating server: server port may be in use");
        return false;
    }
}

void WebServer::stop() {
    try {
        server_.stop();
    } catch (const ThreadTimeoutError&) {
        // The server is off all the same; what is left runs on until it ends by itself or the program does.
        engine_.log().writeLog(LogKind::ERR, "Web server stopped with " +
                                                 std::to_string(server_.busyConnectionCount()) +
                                                 " request(s) still running after the stop's wait: "
                                                 "they are left to end on their own");
    }
    // Runs after a timed-out stop too, so the last activity is shown either way.
    channel_.stopShowingActivity();
}

void WebServer::warnOfCappedConnections() {
    const auto asked = static_cast<std::size_t>(engine_.settings().maxConnections);
    const std::size_t served = server_.maxConnections();
    // Only a smaller served count is warned of; e.g. 2000 asked and 1000 served gives one warning
    // line.
    if (served < asked)
        engine_.log().writeLog(LogKind::WRN, "MaxConnections " + std::to_string(asked) +
                                                 " is more than this process may open descriptors for: " +
                                                 std::to_string(served) + " connections are served");
}

bool WebServer::setWebServerState(bool wanted) {
    // The answer comes from server_.active(), not from changeState, so a failed start answers
    // false the same way.
    changeState(wanted);
    showState();
    if (server_.active() && engine_.settings().https.active)
        startEncrypted();
    return server_.active();
}

namespace {

std::string dateText(WallTime time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    // 16 bytes hold the ten characters of the date and the terminator.
    char text[16] = "";
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

} // namespace

void WebServer::startEncrypted() {
    EventLog& log = engine_.log();
    const HttpsSettings& https = engine_.settings().https;
    try {
        // Every failure in this block becomes one error log line; HTTPS trouble never stops the
        // plain server.
        if (https.port < 1 || https.port > 65535)
            throw std::out_of_range("HTTPSPort " + std::to_string(https.port) + " is not a port");
        std::shared_ptr<const TlsContext> context = loadCertificate();
        try {
            server_.listenEncrypted(static_cast<unsigned short>(https.port), std::move(context));
        } catch (const std::system_error&) {
            // Rethrown with the port number, so the log line says which port.
            throw std::runtime_error("port " + std::to_string(https.port) + " may be in use");
        }
        log.writeLog(LogKind::LOG, "HTTPS server started: listening on port " + std::to_string(https.port));
    } catch (const std::exception& error) {
        log.writeLog(LogKind::ERR, std::string("Error when activating HTTPS: ") + error.what());
    }
    // A blank line closes the block in the log, whether HTTPS started or not.
    log.writeLog(LogKind::LOG, "");
}

std::shared_ptr<const TlsContext> WebServer::loadCertificate() {
    EventLog& log = engine_.log();
    const HttpsSettings& https = engine_.settings().https;
    const WallTime now = engine_.clock().now();
    const ServerCertificate certificate =
        loadServerCertificate(https.certificateFile, https.keyFile, certificateNames(), now);
    if (certificate.made)
        log.writeLog(LogKind::LOG,
                     "HTTPS certificate made for this installation: " + https.certificateFile.string() +
                         " (key " + https.keyFile.string() + ")");
    // Used all the same: refused, it would leave the viewers only the plain port, where everything
    // they send, passwords and session cookies included, goes out in clear.
    if (certificate.keyReadableByAll)
        log.writeLog(LogKind::WRN, "HTTPS private key " + https.keyFile.string() +
                                       " can be read by every user of this computer: used all the same; "
                                       "make it readable by its owner alone (chmod 600)");
    const TlsContext& context = *certificate.context;
    log.writeLog(LogKind::LOG, "HTTPS certificate SHA-256 fingerprint: " + context.fingerprint() +
                                   " (valid until " + dateText(context.validUntil()) + ")");
    // Served all the same: a viewer who trusts it may still choose to go on.
    if (context.validUntil() < now)
        log.writeLog(LogKind::ERR, "HTTPS certificate expired on " + dateText(context.validUntil()) +
                                       ": browsers will warn about it");
    return certificate.context;
}

CertificateNames WebServer::certificateNames() const {
    // Zeroed, and gethostname gets one byte less, so the name stays terminated even when it is cut
    // short.
    char host[256] = "";
    ::gethostname(host, sizeof host - 1);
    return CertificateNames{host, {"localhost"}, {"127.0.0.1", engine_.localIp()}};
}

void WebServer::showState() {
    const bool active = server_.active();
    engine_.facts().setWebServerRunning(active);
    EventLog& log = engine_.log();
    if (active) {
        // The port comes from the settings, the same value configFromSettings gave the server.
        log.writeLog(LogKind::LOG, "HTTP server started: listening on port " +
                                       std::to_string(engine_.settings().httpServerPort));
        // Read from a default HttpServerConfig, so the mode shown is the built-in one, which
        // configFromSettings never changes.
        log.writeLog(LogKind::LOG,
                     HttpServerConfig().KeepAlive ? "Connection mode: keep alive" : "Connection mode: close");
    } else {
        log.writeLog(LogKind::LOG, "Web server stopped");
    }
    log.writeLog(LogKind::LOG, "");
}

bool WebServer::finishWorkers(std::chrono::milliseconds limit) {
    if (server_.active())
        setWebServerState(false);
    // Waits for connection threads until now plus limit and answers whether they all finished.
    return server_.waitForWorkers(std::chrono::steady_clock::now() + limit);
}

void WebServer::connectionAccepted() {
    // Runs on the new connection's thread; logLine blocks it until the main thread has written the
    // line.
    if (engine_.admin().tracesConnections())
        channel_.logLine("HTTP server: connect");
}

} // namespace sentrovel
