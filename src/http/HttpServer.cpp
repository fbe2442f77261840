#include "HttpServer.h"

#include "FreeMemory.h"
#include "HttpConnection.h"
#include "HttpRequest.h"
#include "HttpResponse.h"
#include "OpenFileCache.h"
#include "ReplyWriter.h"
#include "SocketStream.h"
#include "TlsStream.h"
#include "base/ListeningSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace sentrovel {

namespace {
// How often the supervisor looks at time-outs and blocked workers while there are connections.
constexpr std::chrono::milliseconds supervisePeriod{20};
constexpr std::chrono::milliseconds workerBlockedAfter{50};
constexpr std::chrono::milliseconds spareWorkerIdle{2000};
// Newcomers a listener's turn takes: the rest wait for its next turn, behind the connections that were
// ready meanwhile. Taking a whole burst at once (a thousand reconnecting attackers) put every new
// connection's first turn ahead of a kept connection's request.
constexpr std::size_t acceptsPerTurn = 16;

std::size_t baseWorkerCount() {
    return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

// Room for every connection and a file it is sent: with the usual soft limit of 1024
// descriptors, accepting would fail before the connection bound were ever reached.
// Descriptors kept for everything but connections: the log, templates, language files, listeners,
// and the served files kept open.
constexpr rlim_t descriptorsBesideConnections = 256 + OpenFileCache::defaultCapacity;

// Raises the process's open-file limit, within its hard limit, to room for `maxConnections`
// connections and a file each; answers how many connections the limit leaves room for, so the
// bound never promises descriptors the process cannot open (then silent clients could shut
// everyone out: a newcomer finds no descriptor to take anyone's place).
std::size_t connectionsWithinDescriptorLimit(std::size_t maxConnections) {
    const rlim_t wanted = static_cast<rlim_t>(2 * maxConnections) + descriptorsBesideConnections;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return maxConnections;
    if (limit.rlim_cur < wanted) {
        const rlim_t raised = std::min(wanted, limit.rlim_max);
        rlimit asked = limit;
        asked.rlim_cur = raised;
        if (::setrlimit(RLIMIT_NOFILE, &asked) == 0)
            limit.rlim_cur = raised;
    }
    if (limit.rlim_cur >= wanted)
        return maxConnections;
    const rlim_t room = limit.rlim_cur > descriptorsBesideConnections
                            ? (limit.rlim_cur - descriptorsBesideConnections) / 2
                            : 1;
    return std::max<std::size_t>(1, static_cast<std::size_t>(room));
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

// A browser that sent plain HTTP to the encrypted port hears why, in a reply it can show,
// instead of a connection that just ends. What it sent is taken first: closing a socket
// with unread bytes would reset the connection and lose the reply.
void answerPlainHttpOnEncryptedPort(int descriptor, const HttpServerConfig& config) {
    char unread[4096];
    for (int reads = 0; reads < 16 && ::recv(descriptor, unread, sizeof unread, MSG_DONTWAIT) > 0; ++reads) {
    }
    HttpResponse response;
    response.setStatusCode(400);
    response.BodyText = "<HTML><BODY><B>400 Bad Request</B><P>This port speaks HTTPS only: use an address "
                        "that begins with https://</P></BODY></HTML>";
    response.ServerHeader = config.ServerSoftware;
    SocketStream socket(descriptor);
    ReplyWriter(response, BodyMode::Send).send(socket); // as far as it goes at once: the client gets no more
    ::shutdown(descriptor, SHUT_WR);
}

Transport transportOf(const TlsContext* tls) {
    if (!tls)
        return Transport::Plain;
    return tls->selfSigned() ? Transport::Encrypted : Transport::EncryptedStrict;
}

} // namespace

// One connection in the pool: its socket (with TLS on the encrypted port), its request
// loop and, for the supervisor and the admission of newcomers, when it is to be closed
// and since when it has been idle, unless a worker is serving it.
class HttpServer::LiveConnection final : public PooledConnection, private HeldInput {
public:
    LiveConnection(HttpServer& server, std::uint64_t id, int descriptor, PeerEndpoint peer,
                   std::shared_ptr<const HttpServerConfig> config,
                   const std::shared_ptr<const TlsContext>& tls)
        : id(id), address(peer.address), server_(server), descriptor_(descriptor), config_(std::move(config)),
          socket_(descriptor), tls_(tls ? std::make_optional<TlsStream>(descriptor, tls) : std::nullopt),
          wake_(std::make_shared<ConnectionWake>([this] { server_.pool_->wake(*this); })),
          http_(tls_ ? static_cast<ByteStream&>(*tls_) : socket_, *config_, *server.handler_,
                server.sessionState_ ? &server.sessions_ : nullptr, std::move(peer), transportOf(tls.get()),
                this, wake_) {
        publishTimes();
    }
    ~LiveConnection() override { ::close(descriptor_); }

    int descriptor() const override { return descriptor_; }
    // A plain socket's turn reads up to a short read; over TLS, the last read tells.
    bool takesAllArrived() const override { return !tls_ || tls_->tookAllArrived(); }

    Wait serveReady() override {
        busy_ = true;
        if (!connected_) {
            connected_ = true;
            if (server_.OnConnect)
                server_.OnConnect();
        }
        const HttpConnection::Progress progress = endWanted_ ? HttpConnection::Progress::Close
                                                  : tls_ && !tls_->established() ? handshake()
                                                                                 : http_.serveReady();
        if (progress == HttpConnection::Progress::Close && tls_)
            tls_->closeNotify();
        publishTimes();
        busy_ = false;
        switch (progress) {
        case HttpConnection::Progress::WaitForInput:
            return Wait::ForInput;
        case HttpConnection::Progress::WaitForOutput:
            return Wait::ForRoom;
        case HttpConnection::Progress::Park:
            return Wait::Parked;
        case HttpConnection::Progress::Close:
            break;
        }
        return Wait::Done;
    }

    void finish() override { server_.forgetConnection(id); }

    // Closes the connection at its next turn, and gives a parked one (a video viewer between
    // frames, waiting for nothing the socket would tell) that turn now.
    void end() {
        ::shutdown(descriptor_, SHUT_RDWR);
        endWanted_ = true;
        wake_->ring();
    }

    // The rest with the server's connection lock held.
    bool expired(std::chrono::steady_clock::time_point now) const {
        return !busy_ && ticksOf(now) >= deadline_;
    }
    bool busy() const { return busy_; }
    bool canGiveWay() const { return !busy_ && !retired; }
    // Its own configuration's: a worker still in a request after a stop may outlive the server's.
    std::size_t pendingBudget() const { return config_->maxPendingBytes; }
    long long idleSince() const { return idleSince_; }

    const std::uint64_t id;
    const std::string address;
    bool retired = false;
    // What it holds of the server's budget for requests not yet whole; none once retired.
    std::size_t heldInput = 0;

private:
    // Never waits: a client slow in its handshake waits in the pool like one slow in its request,
    // under the same head time-out, which counts from the connection's start.
    HttpConnection::Progress handshake() {
        switch (tls_->handshake()) {
        case TlsStream::Handshake::Done:
            if (!hold(0))
                return HttpConnection::Progress::Close;
            return http_.serveReady(); // the first request may have come with the handshake's end
        case TlsStream::Handshake::WantInput:
            return holdHandshake(HttpConnection::Progress::WaitForInput);
        case TlsStream::Handshake::WantRoom:
            return holdHandshake(HttpConnection::Progress::WaitForOutput);
        case TlsStream::Handshake::NotTls:
            answerPlainHttpOnEncryptedPort(descriptor_, *config_);
            break;
        case TlsStream::Handshake::Failed:
            break;
        }
        return HttpConnection::Progress::Close;
    }

    // What a handshake under way has read is held as a request's bytes are, within its own share.
    HttpConnection::Progress holdHandshake(HttpConnection::Progress progress) {
        const std::size_t read = tls_->bytesRead();
        if (read > config_->maxHandshakeBytes || !hold(read))
            return HttpConnection::Progress::Close;
        return progress;
    }

    bool hold(std::size_t bytes) override { return server_.holdInput(*this, bytes); }

    void publishTimes() {
        deadline_ = ticksOf(http_.deadline());
        idleSince_ = ticksOf(http_.idleSince());
    }

    HttpServer& server_;
    const int descriptor_;
    const std::shared_ptr<const HttpServerConfig> config_;
    SocketStream socket_;
    std::optional<TlsStream> tls_;
    std::shared_ptr<ConnectionWake> wake_;
    HttpConnection http_;
    bool connected_ = false;
    std::atomic<bool> endWanted_{false};
    std::atomic<bool> busy_{false};
    std::atomic<long long> deadline_{0};
    std::atomic<long long> idleSince_{0};
};

// A listening socket in the pool: a worker takes the waiting connections.
class HttpServer::Listener final : public PooledConnection {
public:
    explicit Listener(HttpServer& server) : server_(server) {}
    int descriptor() const override { return socket.get(); }
    Wait serveReady() override {
        server_.acceptWaiting(*this);
        return server_.accepting_ ? Wait::ForInput : Wait::Done;
    }
    void finish() override { finished = true; }

    FileDescriptor socket;
    std::shared_ptr<const TlsContext> tls; // none: plain HTTP
    // False from being handed to the pool until a worker has seen the listening socket end.
    std::atomic<bool> finished{true};

private:
    HttpServer& server_;
};

HttpServer::HttpServer(MainThreadSync& mainThread, const Clock& clock)
    : mainThread_(mainThread), sessions_(clock, errorReport()),
      plainListener_(std::make_unique<Listener>(*this)),
      encryptedListener_(std::make_unique<Listener>(*this)) {}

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
    if (ended && !active_)
        closeFinishedListeners();
    return ended;
}

void HttpServer::start(const HttpServerConfig& config) {
    if (active_)
        return;
    // After a stop that timed out, a listening socket closes once its worker has let it go.
    if (!listenersFinished())
        throw std::system_error(std::make_error_code(std::errc::device_or_resource_busy));
    closeFinishedListeners();
    auto effective = std::make_shared<HttpServerConfig>(config);
    if (config.SessionTimeOut.count() == 0)
        sessionState_ = false;
    if (sessionState_) {
        sessions_.configure(config.SessionTimeOut, config.maxSessions, sessionHandlers);
        cleaner_ = std::make_unique<SessionSweeper>(sessions_, config.cleanerPeriod, errorReport());
    }
    try {
        bindListener(*plainListener_, config.DefaultPort, config.listenBacklog);
    } catch (...) {
        stopSessions();
        throw;
    }
    boundPort_ = boundPortOf(plainListener_->socket);
    effective->maxConnections = connectionsWithinDescriptorLimit(config.maxConnections);
    effective->maxConnectionsPerAddress =
        std::min(config.maxConnectionsPerAddress, effective->maxConnections);
    const ConnectionPoolConfig poolConfig{
        config.workerStackSize, std::min(baseWorkerCount(), config.maxWorkers),
        workerBlockedAfter,     config.maxWorkers,
        spareWorkerIdle,        errorReport()};
    if (!pool_ || pool_->stackSize() != poolConfig.stackSize || pool_->maxWorkers() != poolConfig.maxWorkers)
        pool_ = std::make_unique<ConnectionPool>(poolConfig);
    config_ = std::move(effective);
    stopping_ = false;
    accepting_ = true;
    active_ = true;
    supervisor_ = std::thread([this] { superviseLoop(); });
    if (!watchListener(*plainListener_)) {
        stop();
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
}

void HttpServer::listenEncrypted(unsigned short port, std::shared_ptr<const TlsContext> context) {
    if (!active_ || !encryptedListener_->finished)
        throw std::system_error(std::make_error_code(std::errc::device_or_resource_busy));
    bindListener(*encryptedListener_, port, config_->listenBacklog);
    encryptedListener_->tls = std::move(context);
    if (!watchListener(*encryptedListener_)) {
        encryptedListener_->socket = FileDescriptor();
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    boundEncryptedPort_ = boundPortOf(encryptedListener_->socket);
}

void HttpServer::bindListener(Listener& listener, unsigned short port, int backlog) {
    listener.socket = listenOnAllAddresses(port, backlog);
}

bool HttpServer::watchListener(Listener& listener) {
    listener.finished = false;
    if (pool_->watch(listener, ConnectionPool::FirstTurn::OnInput))
        return true;
    listener.finished = true; // never in the pool
    return false;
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

void HttpServer::acceptWaiting(Listener& listener) {
    for (std::size_t accepted = 0; accepting_ && accepted < acceptsPerTurn; ++accepted) {
        sockaddr_in remote{};
        socklen_t remoteSize = sizeof remote;
        const int descriptor = ::accept4(listener.descriptor(), reinterpret_cast<sockaddr*>(&remote),
                                         &remoteSize, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor >= 0) {
            char address[INET_ADDRSTRLEN] = "";
            ::inet_ntop(AF_INET, &remote.sin_addr, address, sizeof address);
            admit(descriptor, PeerEndpoint{address, ntohs(remote.sin_port)}, listener.tls);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue; // counted: the turn stays bounded whatever the listener answers
        // Out of descriptors and the like: the listener keeps going, a little later.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return;
    }
}

void HttpServer::admit(int descriptor, PeerEndpoint peer, const std::shared_ptr<const TlsContext>& tls) {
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
        std::unique_ptr<LiveConnection> made;
        try {
            made = std::make_unique<LiveConnection>(*this, id, descriptor, std::move(peer), config_, tls);
        } catch (...) {
            // Out of memory, say: this client is turned away, the listener goes on.
            ::close(descriptor);
            reportError(describeCurrentException("Web server connection"));
            return;
        }
        auto& connection = connections_[id] = std::move(made);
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

bool HttpServer::holdInput(LiveConnection& connection, std::size_t bytes) {
    std::lock_guard lock(connectionsMutex_);
    if (connection.retired)
        return bytes == 0; // its share went with its retirement
    if (bytes > connection.heldInput) {
        const std::size_t more = bytes - connection.heldInput;
        while (heldInput_ + more > connection.pendingBudget()) {
            if (!retireLongestIdleHolder(connection))
                return false;
        }
    }
    heldInput_ = heldInput_ - connection.heldInput + bytes;
    connection.heldInput = bytes;
    return true;
}

bool HttpServer::retireLongestIdleHolder(const LiveConnection& growing) {
    LiveConnection* longest = nullptr;
    for (const auto& [id, connection] : connections_) {
        if (connection->heldInput == 0 || (connection.get() != &growing && !connection->canGiveWay()))
            continue;
        if (!longest || connection->idleSince() < longest->idleSince())
            longest = connection.get();
    }
    // The growing one gives way itself when it has waited longest, or when no one else can.
    if (!longest || longest == &growing)
        return false;
    retire(*longest);
    return true;
}

std::size_t HttpServer::heldInputBytes() const {
    std::lock_guard lock(connectionsMutex_);
    return heldInput_;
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
    // What it holds is let go with it a moment later: it counts for no one from now.
    heldInput_ -= std::exchange(connection.heldInput, 0);
    leaveAddress(connection.address);
    connection.end(); // its worker then finds the end and finishes it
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
    heldInput_ -= found->second->heldInput;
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
    return listenersFinished() && connectionCount() == 0;
}

bool HttpServer::listenersFinished() const {
    return plainListener_->finished && encryptedListener_->finished;
}

void HttpServer::closeFinishedListeners() {
    for (Listener* listener : {plainListener_.get(), encryptedListener_.get()}) {
        if (listener->finished)
            listener->socket = FileDescriptor();
    }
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
    boundEncryptedPort_ = 0;
    for (Listener* listener : {plainListener_.get(), encryptedListener_.get()}) {
        if (listener->socket.valid())
            ::shutdown(listener->descriptor(), SHUT_RDWR); // the listener's worker finds it ended
    }
    {
        std::lock_guard lock(connectionsMutex_);
        for (const auto& [id, connection] : connections_)
            connection->end();
    }
    // The supervisor keeps adding workers meanwhile, should every one be held up.
    const auto deadline = std::chrono::steady_clock::now() + config_->stopWait;
    const bool ended = mainThread_.serveUntil([this] { return everythingEnded(); }, deadline);
    stopSupervisor();
    closeFinishedListeners();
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

SessionPtr HttpServer::startSession(HttpResponse& response, HttpRequest& request) {
    if (!sessionState_)
        return nullptr;
    SessionPtr session = sessions_.createSession(request.PeerAddress);
    if (!session)
        return nullptr; // the table is full of logged-in viewers
    // No script a page may have been tricked into running reads the identifier, and another site's
    // page cannot post into the session (a link followed to here still finds it); over HTTPS the
    // identifier never goes out in clear.
    response.ResponseCookies.push_back(
        {sessionCookieName, session->SessionID, "/", request.Encrypted, true, "Lax"});
    request.Session = session;
    response.Session = session;
    return session;
}

} // namespace sentrovel
