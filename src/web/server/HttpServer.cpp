#include "HttpServer.h"

#include "HttpConnection.h"
#include "SocketStream.h"
#include "TIdHTTPRequestInfo.h"
#include "TIdHTTPResponseInfo.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sentrovel {

namespace {
// How often the listener thread looks at time-outs and blocked workers.
constexpr std::chrono::milliseconds supervisePeriod{20};
constexpr std::chrono::milliseconds workerBlockedAfter{50};
constexpr std::chrono::milliseconds spareWorkerIdle{2000};

std::size_t baseWorkerCount() {
    return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}
} // namespace

// One connection in the pool: its socket, its request loop and, for the
// listener thread, when it is to be closed unless a worker is serving it.
class HttpServer::LiveConnection final : public PooledConnection {
public:
    LiveConnection(HttpServer& server, std::uint64_t id, int descriptor, PeerEndpoint peer,
                   std::shared_ptr<const HttpServerConfig> config)
        : id(id), server_(server), descriptor_(descriptor), config_(std::move(config)),
          stream_(descriptor, config_->idleTimeout),
          http_(stream_, *config_, *server.handler_, server.sessionState_ ? &server.sessions_ : nullptr,
                std::move(peer)) {
        publishDeadline();
    }
    ~LiveConnection() override { ::close(descriptor_); }

    int descriptor() const override { return descriptor_; }

    bool serveArrived() override {
        busy_ = true;
        if (!connected_) {
            connected_ = true;
            if (server_.OnConnect)
                server_.OnConnect();
        }
        const bool keep = http_.serveArrived() == HttpConnection::Progress::WaitForInput;
        publishDeadline();
        busy_ = false;
        return keep;
    }

    // Any thread, with the server's connection lock held.
    void closeIfExpired(std::chrono::steady_clock::time_point now) {
        if (!busy_ && now.time_since_epoch().count() >= deadline_)
            ::shutdown(descriptor_, SHUT_RDWR); // its worker then finds the end and finishes it
    }

    const std::uint64_t id;

private:
    void publishDeadline() { deadline_ = http_.deadline().time_since_epoch().count(); }

    HttpServer& server_;
    const int descriptor_;
    const std::shared_ptr<const HttpServerConfig> config_;
    SocketStream stream_;
    HttpConnection http_;
    bool connected_ = false;
    std::atomic<bool> busy_{false};
    std::atomic<long long> deadline_{0};
};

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
    if (!pool_ || pool_->stackSize() != config.workerStackSize)
        pool_ = std::make_unique<ConnectionPool>(
            ConnectionPoolConfig{config.workerStackSize, baseWorkerCount(), workerBlockedAfter,
                                 spareWorkerIdle},
            [this](PooledConnection& connection) { forgetConnection(connection); });
    config_ = std::move(shared);
    stopping_ = false;
    accepting_ = true;
    active_ = true;
    listener_ = std::thread([this] { listenLoop(); });
}

void HttpServer::openListener(const HttpServerConfig& config) {
    const asio::ip::tcp::endpoint endpoint(asio::ip::tcp::v4(), config.DefaultPort);
    asio::error_code error;
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(endpoint, error);
    if (!error)
        acceptor_.listen(config.listenBacklog, error);
    if (!error)
        acceptor_.non_blocking(true, error);
    if (error) {
        acceptor_.close();
        throw std::system_error(error);
    }
    boundPort_ = acceptor_.local_endpoint().port();
}

void HttpServer::listenLoop() {
    pollfd listener{acceptor_.native_handle(), POLLIN, 0};
    while (!stopping_) {
        // Without connections there is nothing to look after until one comes; once accepting
        // has stopped, the loop still looks after the connections that remain.
        const bool listening = accepting_;
        const int wait = listening && connectionCount() == 0 ? -1 : static_cast<int>(supervisePeriod.count());
        if (::poll(&listener, listening ? 1 : 0, wait) > 0 && accepting_)
            acceptWaiting();
        pool_->addWorkerIfAllBlocked();
        closeExpiredConnections();
    }
}

void HttpServer::acceptWaiting() {
    while (accepting_) {
        // Accepted sockets stay plain descriptors: the pool watches them, not Asio's reactor.
        sockaddr_in remote{};
        socklen_t remoteSize = sizeof remote;
        const int descriptor = ::accept4(acceptor_.native_handle(), reinterpret_cast<sockaddr*>(&remote),
                                         &remoteSize, SOCK_CLOEXEC);
        if (descriptor >= 0) {
            char address[INET_ADDRSTRLEN] = "";
            ::inet_ntop(AF_INET, &remote.sin_addr, address, sizeof address);
            admit(descriptor, PeerEndpoint{address, ntohs(remote.sin_port)});
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        // Out of descriptors and the like: the listener keeps going, a little later.
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return;
    }
}

void HttpServer::admit(int descriptor, PeerEndpoint peer) {
    std::lock_guard lock(connectionsMutex_);
    if (connections_.size() >= config_->maxConnections) {
        ::close(descriptor);
        return;
    }
    // Without it a reply written in two parts waits for the client's delayed acknowledgement.
    const int noDelay = 1;
    ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    const std::uint64_t id = ++nextConnectionId_;
    auto& connection = connections_[id];
    connection = std::make_unique<LiveConnection>(*this, id, descriptor, std::move(peer), config_);
    if (!pool_->watch(*connection))
        connections_.erase(id);
}

void HttpServer::closeExpiredConnections() {
    const auto now = std::chrono::steady_clock::now();
    if (now < nextExpiryCheck_)
        return;
    nextExpiryCheck_ = now + supervisePeriod;
    std::lock_guard lock(connectionsMutex_);
    for (const auto& [id, connection] : connections_)
        connection->closeIfExpired(now);
}

void HttpServer::forgetConnection(PooledConnection& connection) {
    std::lock_guard lock(connectionsMutex_);
    connections_.erase(static_cast<LiveConnection&>(connection).id);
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

void HttpServer::stopAccepting() {
    accepting_ = false;
    ::shutdown(acceptor_.native_handle(), SHUT_RDWR); // wakes the waiting listener thread
}

void HttpServer::stopListener() {
    stopping_ = true;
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
    stopAccepting();
    {
        std::lock_guard lock(connectionsMutex_);
        for (const auto& [id, connection] : connections_)
            ::shutdown(connection->descriptor(), SHUT_RDWR);
    }
    const auto deadline = std::chrono::steady_clock::now() + config_->stopWait;
    const bool ended = mainThread_.serveUntil([this] { return connectionCount() == 0; }, deadline);
    stopListener();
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
