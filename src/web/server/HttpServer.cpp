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
#include <sys/socket.h>
#include <unistd.h>

namespace sentrovel {

namespace {
// How often the supervisor looks at time-outs and blocked workers while there are connections.
constexpr std::chrono::milliseconds supervisePeriod{20};
constexpr std::chrono::milliseconds workerBlockedAfter{50};
constexpr std::chrono::milliseconds spareWorkerIdle{2000};

std::size_t baseWorkerCount() {
    return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}
} // namespace

// One connection in the pool: its socket, its request loop and, for the
// supervisor, when it is to be closed unless a worker is serving it.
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

    void finish() override { server_.forgetConnection(id); }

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

// The listening socket in the pool: a worker takes the waiting connections.
class HttpServer::Listener final : public PooledConnection {
public:
    explicit Listener(HttpServer& server) : server_(server) {}
    int descriptor() const override { return server_.acceptor_.native_handle(); }
    bool serveArrived() override {
        server_.acceptWaiting();
        return server_.accepting_;
    }
    void finish() override { server_.listenerFinished_ = true; }

private:
    HttpServer& server_;
};

HttpServer::HttpServer(MainThreadSync& mainThread, const Clock& clock)
    : mainThread_(mainThread), sessions_(clock), acceptor_(io_),
      listener_(std::make_unique<Listener>(*this)) {}

HttpServer::~HttpServer() {
    try {
        stop();
    } catch (const ThreadTimeoutError&) {
        // Waited for below.
    }
    // Workers stuck in a handler still use this object, even after an earlier stop
    // that timed out: wait for them rather than pull it away, serving their hand-offs.
    waitForWorkers(std::chrono::steady_clock::time_point::max());
}

bool HttpServer::waitForWorkers(std::chrono::steady_clock::time_point deadline) {
    const bool ended = mainThread_.serveUntil([this] { return everythingEnded(); }, deadline);
    if (ended && !active_) {
        asio::error_code ignored;
        acceptor_.close(ignored);
    }
    return ended;
}

void HttpServer::start(const HttpServerConfig& config) {
    if (active_)
        return;
    // After a stop that timed out, the listening socket closes once its worker has let it go.
    if (!listenerFinished_)
        throw std::system_error(std::make_error_code(std::errc::device_or_resource_busy));
    asio::error_code ignored;
    acceptor_.close(ignored);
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
        pool_ = std::make_unique<ConnectionPool>(ConnectionPoolConfig{
            config.workerStackSize, baseWorkerCount(), workerBlockedAfter, spareWorkerIdle});
    config_ = std::move(shared);
    stopping_ = false;
    accepting_ = true;
    listenerFinished_ = false;
    active_ = true;
    supervisor_ = std::thread([this] { superviseLoop(); });
    if (!pool_->watch(*listener_, ConnectionPool::FirstTurn::OnInput)) {
        listenerFinished_ = true; // never in the pool
        stop();
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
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

void HttpServer::superviseLoop() {
    std::unique_lock lock(supervisorMutex_);
    while (!stopping_) {
        // Without connections there is nothing to look after until one comes.
        if (connectionCount() == 0)
            supervisorWake_.wait(lock, [this] { return stopping_ || connectionCount() > 0; });
        else
            supervisorWake_.wait_for(lock, supervisePeriod, [this] { return stopping_.load(); });
        pool_->addWorkerIfAllBlocked();
        closeExpiredConnections();
    }
}

void HttpServer::wakeSupervisor() {
    { std::lock_guard lock(supervisorMutex_); } // so the wake-up cannot fall between its test and its wait
    supervisorWake_.notify_one();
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
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return;
    }
}

void HttpServer::admit(int descriptor, PeerEndpoint peer) {
    bool first = false;
    {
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
        if (!pool_->watch(*connection, ConnectionPool::FirstTurn::AtOnce)) {
            connections_.erase(id);
            return;
        }
        first = connections_.size() == 1;
    }
    if (first)
        wakeSupervisor();
}

void HttpServer::closeExpiredConnections() {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(connectionsMutex_);
    for (const auto& [id, connection] : connections_)
        connection->closeIfExpired(now);
}

void HttpServer::forgetConnection(std::uint64_t id) {
    std::lock_guard lock(connectionsMutex_);
    connections_.erase(id);
}

std::size_t HttpServer::connectionCount() const {
    std::lock_guard lock(connectionsMutex_);
    return connections_.size();
}

bool HttpServer::everythingEnded() const {
    return listenerFinished_ && connectionCount() == 0;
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

void HttpServer::stopSupervisor() {
    stopping_ = true;
    wakeSupervisor();
    if (supervisor_.joinable())
        supervisor_.join();
}

void HttpServer::stop() {
    if (!active_)
        return;
    active_ = false;
    stopSessions();
    accepting_ = false;
    ::shutdown(acceptor_.native_handle(), SHUT_RDWR); // the listener's worker finds it ended
    {
        std::lock_guard lock(connectionsMutex_);
        for (const auto& [id, connection] : connections_)
            ::shutdown(connection->descriptor(), SHUT_RDWR);
    }
    // The supervisor keeps adding workers meanwhile, should every one be held up.
    const auto deadline = std::chrono::steady_clock::now() + config_->stopWait;
    const bool ended = mainThread_.serveUntil([this] { return everythingEnded(); }, deadline);
    stopSupervisor();
    if (listenerFinished_) {
        asio::error_code ignored;
        acceptor_.close(ignored);
    }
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
