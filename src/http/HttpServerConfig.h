#pragma once

#include "RequestParser.h"
#include "base/SettingsKeys.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace sentrovel {

using std::chrono::milliseconds;

// Everything the server is started with; only the port, the session time-out
// and the bounds come from Engine.ini (their defaults here are the key table's),
// the rest is fixed for the program.
struct HttpServerConfig {
    unsigned short DefaultPort = keys::HTTPServerPort.fallback; // 0: any free port (tests)
    // 15 dropped connections when a hundred clients came at once (each drop costs the client a second).
    int listenBacklog = 1024;
    bool KeepAlive = true;
    std::string ServerSoftware = "Morvena";
    RequestLimits limits;
    milliseconds idleTimeout = std::chrono::seconds(keys::IdleTimeout.fallback); // a kept connection waiting
    // A new connection's first request, a request that has begun to arrive, and a reply
    // the client does not take: what a client that means no harm never comes near.
    milliseconds headerTimeout = std::chrono::seconds(keys::HeaderTimeout.fallback);
    // Beyond either bound a newcomer takes the place of the connection idle longest.
    std::size_t maxConnections = keys::MaxConnections.fallback;
    std::size_t maxConnectionsPerAddress = keys::MaxConnectionsPerAddress.fallback;
    // Bytes held, across all connections, for requests that have not arrived whole (heads, form
    // bodies, the requests a pipelining client sent ahead) and TLS handshakes under way. Beyond it
    // the connection idle longest of those holding any gives way (the growing one, when it is that
    // one or no other can).
    std::size_t maxPendingBytes = static_cast<std::size_t>(keys::MaxPendingBytes.fallback);
    // What one TLS handshake may read before it is given up: a browser's first messages take a few KB.
    std::size_t maxHandshakeBytes = 32 * 1024;
    milliseconds stopWait{5000};
    milliseconds SessionTimeOut =
        std::chrono::seconds(keys::SessionTimeOut.fallback); // 0: no sessions at all
    std::size_t maxSessions = keys::MaxSessions.fallback;
    milliseconds cleanerPeriod{1000};
    std::size_t workerStackSize = 256 * 1024; // request handling needs little
    // Workers beyond the base are for handlers that wait on the main thread.
    std::size_t maxWorkers = 64;
};

} // namespace sentrovel
