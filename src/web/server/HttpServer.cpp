#include "HttpServer.h"

#include "DetachedThread.h"
#include "HttpConnection.h"
#include "SocketStream.h"
#include "TIdHTTPRequestInfo.h"
#include "TIdHTTPResponseInfo.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace sentrovel {

namespace {
constexpr const char* sessionCookieName = "IDHTTPSESSIONID";
} // namespace

HttpServer::HttpServer(MainThreadSync& mainThread, const Clock& clock)
    : mainThread_(mainThread), sessions_(clock), acceptor_(io_) {}

HttpServer::~HttpServer() {
    try {
        stop();
    } catch (const ThreadTimeoutError&) {
        // Threads stuck in a handler still use this object: wait for them rather than pull it away.
        while (connectionCount() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void HttpServer::start(const HttpServerConfig& config) {
    if (active_)
        return;
    auto shared = std::make_shared<const HttpServerConfig>(config);
    if (config.SessionTimeOut.count() == 0)
        sessionState_ = false;
    if (sessionState_) {
        sessions_.configure(config.SessionTimeOut, sessionHandlers);
        cleaner_ = std::make_unique<TIdHTTPSessionCleanerThread>(sessions_, config.cleanerPeriod);
    }
    try {
        openListener(config);
    } catch (...) {
        stopSessions();
        throw;
    }
    config_ = std::move(shared);
    stopping_ = false;
    active_ = true;
    listener_ = std::thread([this] { acceptLoop(); });
}

void HttpServer::openListener(const HttpServerConfig& config) {
    const asio::ip::tcp::endpoint endpoint(asio::ip::tcp::v4(), config.DefaultPort);
    asio::error_code error;
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(endpoint, error);
    if (!error)
        acceptor_.listen(config.listenBacklog, error);
    if (error) {
        acceptor_.close();
        throw std::system_error(error);
    }
    boundPort_ = acceptor_.local_endpoint().port();
}

void HttpServer::acceptLoop() {
    while (true) {
        Socket socket(io_);
        asio::error_code error;
        acceptor_.accept(socket, error);
        if (stopping_)
            return;
        if (error) {
            // Out of descriptors and the like: the listener keeps going, a little later.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        serveAccepted(std::move(socket));
    }
}

void HttpServer::serveAccepted(Socket socket) {
    std::uint64_t id = 0;
    {
        std::lock_guard lock(connectionsMutex_);
        if (connections_.size() >= config_->maxConnections)
            return; // closed at once by the socket's end
        id = ++nextConnectionId_;
        connections_.emplace(id, socket.native_handle());
    }
    auto owned = std::make_shared<Socket>(std::move(socket));
    auto config = config_;
    const bool started = startDetachedThread(config->connectionStackSize, [this, id, owned, config] {
        runConnection(*owned, config);
        forgetConnection(id, *owned);
    });
    if (!started)
        forgetConnection(id, *owned);
}

void HttpServer::runConnection(Socket& socket, const std::shared_ptr<const HttpServerConfig>& config) {
    // Without it a reply written in two parts waits for the client's delayed acknowledgement.
    const int noDelay = 1;
    ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    asio::error_code error;
    const auto remote = socket.remote_endpoint(error);
    PeerEndpoint peer;
    if (!error) {
        peer.address = remote.address().to_string();
        peer.port = remote.port();
    }
    try {
        if (OnConnect)
            OnConnect();
        SocketStream stream(socket.native_handle());
        HttpConnection(stream, *config, *handler_, sessionState_ ? &sessions_ : nullptr, peer).serve();
    } catch (const std::exception&) {
        // A connection's failure never reaches the server or the other connections.
    }
}

void HttpServer::forgetConnection(std::uint64_t id, Socket& socket) {
    std::lock_guard lock(connectionsMutex_);
    connections_.erase(id);
    asio::error_code ignored;
    socket.close(ignored);
}

std::size_t HttpServer::connectionCount() const {
    std::lock_guard lock(connectionsMutex_);
    return connections_.size();
}

void HttpServer::stopSessions() {
    if (cleaner_) {
        cleaner_->terminate();
        // Its last pass hands rows and log lines to this thread.
        mainThread_.serveUntil([this] { return cleaner_->finished(); },
                               std::chrono::steady_clock::time_point::max());
        cleaner_->join();
        cleaner_.reset();
    }
    sessions_.endAllSessions();
}

void HttpServer::stopListener() {
    stopping_ = true;
    ::shutdown(acceptor_.native_handle(), SHUT_RDWR); // wakes the blocked accept
    if (listener_.joinable())
        listener_.join();
    asio::error_code ignored;
    acceptor_.close(ignored);
}

void HttpServer::stop() {
    if (!active_)
        return;
    active_ = false;
    stopSessions();
    stopListener();
    {
        std::lock_guard lock(connectionsMutex_);
        for (const auto& [id, descriptor] : connections_)
            ::shutdown(descriptor, SHUT_RDWR);
    }
    const auto deadline = std::chrono::steady_clock::now() + config_->stopWait;
    if (!mainThread_.serveUntil([this] { return connectionCount() == 0; }, deadline))
        throw ThreadTimeoutError();
}

SessionPtr HttpServer::StartSession(TIdHTTPResponseInfo& response, TIdHTTPRequestInfo& request) {
    if (!sessionState_)
        return nullptr;
    SessionPtr session = sessions_.createSession(request.PeerAddress);
    response.ResponseCookies.push_back({sessionCookieName, session->SessionID, "/"});
    request.Session = session;
    response.Session = session;
    return session;
}

} // namespace sentrovel
