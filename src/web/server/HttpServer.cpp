#include "HttpServer.h"

#include "HttpConnection.h"
#include "SocketStream.h"
#include "TIdHTTPRequestInfo.h"
#include "TIdHTTPResponseInfo.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sentrovel {

namespace {
// A thread that served a connection waits this long for the next one, and at most this many wait.
constexpr std::chrono::milliseconds keepIdleThread{2000};
constexpr std::size_t maxIdleThreads = 64;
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
    if (!threads_ || threads_->stackSize() != config.connectionStackSize)
        threads_ =
            std::make_unique<ConnectionThreads>(config.connectionStackSize, keepIdleThread, maxIdleThreads);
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
        // Accepted sockets stay plain descriptors: registering each with Asio's reactor
        // would cost two system calls per connection for nothing, as every call blocks.
        sockaddr_in remote{};
        socklen_t remoteSize = sizeof remote;
        const int descriptor = ::accept4(acceptor_.native_handle(), reinterpret_cast<sockaddr*>(&remote),
                                         &remoteSize, SOCK_CLOEXEC);
        if (stopping_) {
            if (descriptor >= 0)
                ::close(descriptor);
            return;
        }
        if (descriptor < 0) {
            // Out of descriptors and the like: the listener keeps going, a little later.
            if (errno != EINTR && errno != ECONNABORTED)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        const std::uint64_t id = admit(descriptor);
        if (id == 0)
            continue;
        char address[INET_ADDRSTRLEN] = "";
        ::inet_ntop(AF_INET, &remote.sin_addr, address, sizeof address);
        const bool started = threads_->run(
            [this, id, descriptor, peer = PeerEndpoint{address, ntohs(remote.sin_port)}, config = config_] {
                runConnection(descriptor, peer, *config);
                forgetConnection(id, descriptor);
            });
        if (!started)
            forgetConnection(id, descriptor);
    }
}

std::uint64_t HttpServer::admit(int descriptor) {
    std::lock_guard lock(connectionsMutex_);
    if (connections_.size() >= config_->maxConnections) {
        ::close(descriptor);
        return 0;
    }
    const std::uint64_t id = ++nextConnectionId_;
    connections_.emplace(id, descriptor);
    return id;
}

void HttpServer::runConnection(int descriptor, const PeerEndpoint& peer, const HttpServerConfig& config) {
    // Without it a reply written in two parts waits for the client's delayed acknowledgement.
    const int noDelay = 1;
    ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    try {
        if (OnConnect)
            OnConnect();
        SocketStream stream(descriptor);
        HttpConnection(stream, config, *handler_, sessionState_ ? &sessions_ : nullptr, peer).serve();
    } catch (const std::exception&) {
        // A connection's failure never reaches the server or the other connections.
    }
}

void HttpServer::forgetConnection(std::uint64_t id, int descriptor) {
    std::lock_guard lock(connectionsMutex_);
    connections_.erase(id);
    ::close(descriptor);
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
    const bool ended = mainThread_.serveUntil([this] { return connectionCount() == 0; }, deadline);
    // Requests still running after the first pass may have started sessions: none outlives the stop.
    sessions_.endAllSessions();
    if (!ended)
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
