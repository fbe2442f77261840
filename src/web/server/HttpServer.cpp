#include "HttpServer.h"

#include "FreeMemory.h"
#include "HttpConnection.h"
#include "SocketStream.h"
#include "TIdHTTPRequestInfo.h"
#include "TIdHTTPResponseInfo.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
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

// Room for every connection and a file it is sent: with the usual soft limit of 1024
// descriptors, accepting would fail before the connection bound were ever reached.
void raiseDescriptorLimit(std::size_t maxConnections) {
    const rlim_t wanted = static_cast<rlim_t>(2 * maxConnections + 256);
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted)
        return;
    limit.rlim_cur = std::min(wanted, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit); // best effort: the bounds still hold, only lower
}

// Hands memory back to the system once many connections have gone (a flood that ended):
// when their number stops falling, and again when none is left.
class MemoryAfterPurges {
public:
    void observe(std::size_t connections) {
        mostSinceTrim_ = std::max(mostSinceTrim_, connections);
        mostSinceNone_ = std::max(mostSinceNone_, connections);
        const bool purgeOver = mostSinceTrim_ - connections >= purge && connections >= last_;
        const bool allGone = connections == 0 && mostSinceNone_ >= purge;
        if (purgeOver || allGone) {
            returnFreeMemory();
            mostSinceTrim_ = connections;
        }
        if (connections == 0)
            mostSinceNone_ = 0;
        last_ = connections;
    }

private:
    static constexpr std::size_t purge = 256;
    std::size_t mostSinceTrim_ = 0, mostSinceNone_ = 0, last_ = 0;
};

long long ticksOf(std::chrono::steady_clock::time_point time) {
    return time.time_since_epoch().count();
}
} // namespace

// One connection in the pool: its socket, its request loop and, for the
// supervisor and the admission of newcomers, when it is to be closed and since
// when it has been idle, unless a worker is serving it.
class HttpServer::LiveConnection final : public PooledConnection {
public:
    LiveConnection(HttpServer& server, std::uint64_t id, int descriptor, PeerEndpoint peer,
                   std::shared_ptr<const HttpServerConfig> config)
        : id(id), address(peer.address), server_(server), descriptor_(descriptor), config_(std::move(config)),
          stream_(descriptor), http_(stream_, *config_, *server.handler_,
                                     server.sessionState_ ? &server.sessions_ : nullptr, std::move(peer)) {
        publishTimes();
    }
    ~LiveConnection() override { ::close(descriptor_); }

    int descriptor() const override { return descriptor_; }

    Wait serveReady() override {
        busy_ = true;
        if (!connected_) {
            connected_ = true;
            if (server_.OnConnect)
                server_.OnConnect();
        }
        const HttpConnection::Progress progress = http_.serveReady();
        publishTimes();
        busy_ = false;
        switch (progress) {
        case HttpConnection::Progress::WaitForInput:
            return Wait::ForInput;
        case HttpConnection::Progress::WaitForOutput:
            return Wait::ForRoom;
        case HttpConnection::Progress::Close:
            break;
        }
        return Wait::Done;
    }

    void finish() override { server_.forgetConnection(id); }

    // The rest with the server's connection lock held.
    bool expired(std::chrono::steady_clock::time_point now) const {
        return !busy_ && ticksOf(now) >= deadline_;
    }
    bool busy() const { return busy_; }
    bool canGiveWay() const { return !busy_ && !retired; }
    long long idleSince() const { return idleSince_; }

    const std::uint64_t id;
    const std::string address;
    bool retired = false;

private:
    void publishTimes() {
        deadline_ = ticksOf(http_.deadline());
        idleSince_ = ticksOf(http_.idleSince());
    }

    HttpServer& server_;
    const int descriptor_;
    const std::shared_ptr<const HttpServerConfig> config_;
    SocketStream stream_;
    HttpConnection http_;
    bool connected_ = false;
    std::atomic<bool> busy_{false};
    std::atomic<long long> deadline_{0};
    std::atomic<long long> idleSince_{0};
};

// The listening socket in the pool: a worker takes the waiting connections.
class HttpServer::Listener final : public PooledConnection {
public:
    explicit Listener(HttpServer& server) : server_(server) {}
    int descriptor() const override { return server_.acceptor_.native_handle(); }
    Wait serveReady() override {
        server_.acceptWaiting();
        return server_.accepting_ ? Wait::ForInput : Wait::Done;
    }
    void finish() override { server_.listenerFinished_ = true; }

private:
    HttpServer& server_;
};

HttpServer::HttpServer(MainThreadSync& mainThread, const Clock& clock)
    : mainThread_(mainThread), sessions_(clock, errorReport()), acceptor_(io_),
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
        sessions_.configure(config.SessionTimeOut, config.maxSessions, sessionHandlers);
        cleaner_ =
            std::make_unique<TIdHTTPSessionCleanerThread>(sessions_, config.cleanerPeriod, errorReport());
    }
    try {
        openListener(config);
    } catch (...) {
        stopSessions();
        throw;
    }
    raiseDescriptorLimit(config.maxConnections);
    const ConnectionPoolConfig poolConfig{
        config.workerStackSize, std::min(baseWorkerCount(), config.maxWorkers),
        workerBlockedAfter,     config.maxWorkers,
        spareWorkerIdle,        errorReport()};
    if (!pool_ || pool_->stackSize() != poolConfig.stackSize || pool_->maxWorkers() != poolConfig.maxWorkers)
        pool_ = std::make_unique<ConnectionPool>(poolConfig);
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
    MemoryAfterPurges memory;
    while (!stopping_) {
        memory.observe(connectionCount());
        // Without connections there is nothing to look after until one comes.
        if (connectionCount() == 0)
            supervisorWake_.wait(lock, [this] { return stopping_ || connectionCount() > 0; });
        else
            supervisorWake_.wait_for(lock, supervisePeriod, [this] { return stopping_.load(); });
        try {
            pool_->addWorkerIfAllBlocked();
            closeExpiredConnections();
        } catch (...) {
            reportError(describeCurrentException("Web server supervisor"));
        }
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
                                         &remoteSize, SOCK_CLOEXEC | SOCK_NONBLOCK);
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
        const auto ofAddress = connectionsPerAddress_.find(peer.address);
        const bool addressFull = ofAddress != connectionsPerAddress_.end() &&
                                 ofAddress->second >= config_->maxConnectionsPerAddress;
        if ((addressFull && !retireLongestIdle(&peer.address)) ||
            (connections_.size() - retiredCount_ >= config_->maxConnections && !retireLongestIdle(nullptr))) {
            ::close(descriptor);
            return;
        }
        // Without it a reply written in two parts waits for the client's delayed acknowledgement.
        const int noDelay = 1;
        ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        const std::uint64_t id = ++nextConnectionId_;
        auto& connection = connections_[id];
        connection = std::make_unique<LiveConnection>(*this, id, descriptor, std::move(peer), config_);
        ++connectionsPerAddress_[connection->address];
        if (!pool_->watch(*connection, ConnectionPool::FirstTurn::AtOnce)) {
            forgetConnectionLocked(id);
            return;
        }
        first = connections_.size() == 1;
    }
    if (first)
        wakeSupervisor();
}

bool HttpServer::retireLongestIdle(const std::string* address) {
    LiveConnection* longest = nullptr;
    for (const auto& [id, connection] : connections_) {
        if (!connection->canGiveWay() || (address && connection->address != *address))
            continue;
        if (!longest || connection->idleSince() < longest->idleSince())
            longest = connection.get();
    }
    if (!longest)
        return false;
    retire(*longest);
    return true;
}

void HttpServer::retire(LiveConnection& connection) {
    connection.retired = true;
    ++retiredCount_;
    leaveAddress(connection.address);
    ::shutdown(connection.descriptor(), SHUT_RDWR); // its worker then finds the end and finishes it
}

void HttpServer::closeExpiredConnections() {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(connectionsMutex_);
    for (const auto& [id, connection] : connections_) {
        if (!connection->retired && connection->expired(now))
            retire(*connection);
    }
}

void HttpServer::forgetConnection(std::uint64_t id) {
    std::lock_guard lock(connectionsMutex_);
    forgetConnectionLocked(id);
}

void HttpServer::forgetConnectionLocked(std::uint64_t id) {
    const auto found = connections_.find(id);
    if (found == connections_.end())
        return;
    if (found->second->retired)
        --retiredCount_;
    else
        leaveAddress(found->second->address);
    connections_.erase(found);
}

void HttpServer::leaveAddress(const std::string& address) {
    const auto ofAddress = connectionsPerAddress_.find(address);
    if (--ofAddress->second == 0)
        connectionsPerAddress_.erase(ofAddress);
}

std::size_t HttpServer::connectionCount() const {
    std::lock_guard lock(connectionsMutex_);
    return connections_.size();
}

std::size_t HttpServer::busyConnectionCount() const {
    std::lock_guard lock(connectionsMutex_);
    return static_cast<std::size_t>(std::count_if(connections_.begin(), connections_.end(),
                                                  [](const auto& entry) { return entry.second->busy(); }));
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

ErrorReport HttpServer::errorReport() {
    return [this](std::string text) { reportError(std::move(text)); };
}

void HttpServer::reportError(std::string text) {
    const std::function<void(const std::string&)> report = OnError;
    if (!report || !mainThread_.post([report, text] { report(text); }))
        sentrovel::reportError({}, std::move(text));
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
