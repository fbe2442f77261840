#pragma once

#include "ConnectionThreads.h"
#include "HttpConnection.h"
#include "HttpServerConfig.h"
#include "MainThreadSync.h"
#include "RequestHandler.h"
#include "TIdHTTPDefaultSessionList.h"
#include "TIdHTTPSessionCleanerThread.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace sentrovel {

class TIdHTTPRequestInfo;
class TIdHTTPResponseInfo;

// Connection threads did not end within the stop wait.
class ThreadTimeoutError : public std::runtime_error {
public:
    ThreadTimeoutError() : std::runtime_error("Terminate Thread Timeout") {}
};

// The embedded HTTP server: one listening socket on all IPv4 addresses, a
// listener thread, a thread per connection, and the web sessions. Started and
// stopped on the main thread; the session operations are for any thread.
class HttpServer {
public:
    HttpServer(MainThreadSync& mainThread, const Clock& clock);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Set before start: the request handler, OnConnect (run on each connection's
    // thread before its first request) and the session start and end handlers.
    void setRequestHandler(RequestHandler& handler) { handler_ = &handler; }
    std::function<void()> OnConnect;
    SessionHandlers sessionHandlers;

    // Prepares the sessions, binds and listens; throws std::system_error when
    // the port cannot be bound (nothing stays half started).
    void start(const HttpServerConfig& config);
    // Ends the sessions, closes the listener, disconnects every connection and
    // waits up to the stop wait for their threads, serving their hand-offs to
    // the main thread meanwhile; throws ThreadTimeoutError when some are left.
    void stop();
    bool Active() const { return active_; }
    // The port listened on (the configured one, or the one chosen for port 0).
    unsigned short boundPort() const { return boundPort_; }
    std::size_t connectionCount() const;

    // False once a start found a session time-out of 0, until the program restarts.
    bool SessionState() const { return sessionState_; }
    // A new session for the request's address; its cookie goes on this reply. None with session state off.
    SessionPtr StartSession(TIdHTTPResponseInfo& response, TIdHTTPRequestInfo& request);
    bool EndSession(std::string_view id) { return sessions_.EndSession(id); }
    TIdHTTPDefaultSessionList& sessions() { return sessions_; }

private:
    void openListener(const HttpServerConfig& config);
    void acceptLoop();
    // Records a new connection; 0 (and the socket closed) beyond the limit.
    std::uint64_t admit(int descriptor);
    void runConnection(int descriptor, const PeerEndpoint& peer, const HttpServerConfig& config);
    void forgetConnection(std::uint64_t id, int descriptor);
    void stopSessions();
    void stopListener();

    MainThreadSync& mainThread_;
    RequestHandler* handler_ = nullptr;
    TIdHTTPDefaultSessionList sessions_;
    std::unique_ptr<TIdHTTPSessionCleanerThread> cleaner_;
    std::atomic<bool> sessionState_{true};
    std::shared_ptr<const HttpServerConfig> config_;
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::thread listener_;
    std::atomic<bool> active_{false};
    std::atomic<bool> stopping_{false};
    unsigned short boundPort_ = 0;

    // Sockets of live connections by id: a stop shuts them down, and a thread
    // closes its own socket under this lock so a stop never touches a reused descriptor.
    mutable std::mutex connectionsMutex_;
    std::unordered_map<std::uint64_t, int> connections_;
    std::uint64_t nextConnectionId_ = 0;
    // Last, so it ends first: its waiting threads may still be finishing a job that uses the members above.
    std::unique_ptr<ConnectionThreads> threads_;
};

} // namespace sentrovel
