#pragma once

#include "ConnectionPool.h"
#include "HttpConnection.h"
#include "HttpServerConfig.h"
#include "MainThreadSync.h"
#include "RequestHandler.h"
#include "SessionSweeper.h"
#include "WebSessionList.h"
#include "base/FailureReport.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>

namespace sentrovel {

class TlsContext;

class HttpRequest;
class HttpResponse;

// Connections still busy in a request when the stop wait ended.
class ThreadTimeoutError : public std::runtime_error {
public:
    ThreadTimeoutError() : std::runtime_error("Terminate Thread Timeout") {}
};

// The embedded HTTP server: one listening socket on all IPv4 addresses, and
// beside it, when asked for, one for HTTPS; their connections, served by one
// pool of worker threads; a supervisor thread that watches time-outs and
// workers; the web sessions. Started and stopped on the main thread; the
// session operations are for any thread. Both ports serve the same requests
// with the same sessions, bounds and time-outs.
//
// No client can shut others out: a connection is held to the head time-out
// until its first request has arrived, and beyond the connection bounds (in
// all, and per address) a newcomer takes the place of the connection idle longest.
class HttpServer {
public:
    HttpServer(MainThreadSync& mainThread, const Clock& clock);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Set before start: the request handler, OnConnect (run for each new connection
    // on a worker, before its first request) and the session start and end handlers.
    void setRequestHandler(RequestHandler& handler) { handler_ = &handler; }
    std::function<void()> OnConnect;
    SessionHandlers sessionHandlers;
    // Failures the server's threads survive, run on the main thread; without it they go to standard error.
    std::function<void(const std::string& text)> OnError;

    // Prepares the sessions, binds and listens; throws std::system_error when
    // the port cannot be bound (nothing stays half started).
    void start(const HttpServerConfig& config);
    // Once started: listens for HTTPS on `port` (0: any free one) too, with `context`'s certificate.
    // Throws std::system_error when the port cannot be bound; the plain port serves on either way.
    void listenEncrypted(unsigned short port, std::shared_ptr<const TlsContext> context);
    // Ends the sessions, stops accepting, disconnects every connection and waits
    // up to the stop wait for them to end, serving their hand-offs to the main
    // thread meanwhile; throws ThreadTimeoutError when some are left.
    void stop();
    // Main thread: serves hand-offs until every connection and the listener are done
    // with, also after a stop that timed out; false when some are left at the deadline.
    bool waitForWorkers(std::chrono::steady_clock::time_point deadline);
    bool active() const { return active_; }
    // Where a failure on one of the server's threads goes: OnError, on the main thread.
    ErrorReport errorReport();
    // The connection bound in force: the configured one, or less when the process may not open
    // descriptors for that many. Main thread, once started.
    std::size_t maxConnections() const { return config_ ? config_->maxConnections : 0; }
    // The port listened on (the configured one, or the one chosen for port 0).
    unsigned short boundPort() const { return boundPort_; }
    // The HTTPS port listened on; 0 when there is none.
    unsigned short boundEncryptedPort() const { return boundEncryptedPort_; }
    std::size_t connectionCount() const;
    // Connections a worker is serving at this moment; the others wait in the pool.
    std::size_t busyConnectionCount() const;
    std::size_t workerCount() const { return pool_ ? pool_->workerCount() : 0; }
    // Bytes held for requests and TLS handshakes not yet whole, which the pending budget bounds.
    std::size_t heldInputBytes() const;

    // False once a start found a session time-out of 0, until the program restarts.
    bool sessionState() const { return sessionState_; }
    // A new session for the request's address; its cookie goes on this reply. None with session state
    // off, or when the session table is full of logged-in viewers.
    SessionPtr startSession(HttpResponse& response, HttpRequest& request);
    bool endSession(std::string_view id) { return sessions_.endSession(id); }
    WebSessionList& sessions() { return sessions_; }

private:
    class LiveConnection;
    class Listener;
    // Binds and listens on all IPv4 addresses; throws std::system_error.
    void bindListener(Listener& listener, unsigned short port, int backlog);
    // Hands a bound listener to the pool; false when the system refuses.
    bool watchListener(Listener& listener);
    void superviseLoop();
    void wakeSupervisor();
    void stopSupervisor();
    void acceptWaiting(Listener& listener);
    // Hands a new connection to the pool, in the place of the longest idle one beyond a bound;
    // closed at once when every connection in its way is busy. `tls`: none for plain HTTP.
    void admit(int descriptor, PeerEndpoint peer, const std::shared_ptr<const TlsContext>& tls);
    // With the connection lock held: the connection idle longest (of that address, when
    // given) is closed; false when none can be.
    bool retireLongestIdle(const std::string* address);
    // A connection now holds `bytes` for requests not yet whole; beyond the budget, the connection
    // idle longest of those holding any gives way. False when `connection` is to give way itself.
    bool holdInput(LiveConnection& connection, std::size_t bytes);
    // With the connection lock held: false when `growing` is the one to give way.
    bool retireLongestIdleHolder(const LiveConnection& growing);
    void retire(LiveConnection& connection);
    void closeExpiredConnections();
    void forgetConnection(std::uint64_t id);
    // With the connection lock held.
    void forgetConnectionLocked(std::uint64_t id);
    void leaveAddress(const std::string& address);
    // Hands `text` to OnError on the main thread, without waiting.
    void reportError(std::string text);
    // The listeners and every connection are done with.
    bool everythingEnded() const;
    bool listenersFinished() const;
    void closeFinishedListeners();
    void stopSessions();

    MainThreadSync& mainThread_;
    RequestHandler* handler_ = nullptr;
    WebSessionList sessions_;
    std::unique_ptr<SessionSweeper> cleaner_;
    std::atomic<bool> sessionState_{true};
    std::shared_ptr<const HttpServerConfig> config_;
    std::atomic<bool> active_{false};
    std::atomic<bool> accepting_{false};
    std::atomic<bool> stopping_{false};
    std::thread supervisor_;
    std::mutex supervisorMutex_;
    std::condition_variable supervisorWake_;
    unsigned short boundPort_ = 0;
    unsigned short boundEncryptedPort_ = 0;

    // Live connections by id: a stop shuts their sockets down, and a connection's socket
    // is closed under this lock so no one ever touches a reused descriptor. Retired ones
    // (timed out, or giving way to a newcomer) are shut down and count for nobody.
    mutable std::mutex connectionsMutex_;
    std::unordered_map<std::uint64_t, std::unique_ptr<LiveConnection>> connections_;
    std::unordered_map<std::string, std::size_t> connectionsPerAddress_;
    std::size_t retiredCount_ = 0;
    std::size_t heldInput_ = 0; // the sum of the live connections' heldInput
    std::uint64_t nextConnectionId_ = 0;
    std::unique_ptr<Listener> plainListener_;
    std::unique_ptr<Listener> encryptedListener_;
    // Last, so it ends first: its workers may still be finishing a request that uses the members above.
    std::unique_ptr<ConnectionPool> pool_;
};

} // namespace sentrovel
