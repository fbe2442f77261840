#pragma once

#include "RequestParser.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace sentrovel {

using std::chrono::milliseconds;

// Everything the server is started with; only the port, the session time-out
// and the bounds come from Engine.ini, the rest is fixed for the program.
struct HttpServerConfig {
    unsigned short DefaultPort = 80; // 0: any free port (tests)
    // 15 dropped connections when a hundred clients came at once (each drop costs the client a second).
    int listenBacklog = 1024;
    bool KeepAlive = true;
    std::string ServerSoftware = "Morvena";
    RequestLimits limits;
    milliseconds idleTimeout{300000};  // a kept connection waiting for its next request
    milliseconds headerTimeout{30000}; // a request that has started to arrive
    std::size_t maxConnections = 1024;
    milliseconds stopWait{5000};
    milliseconds SessionTimeOut{240000}; // 0: no sessions at all
    milliseconds cleanerPeriod{1000};
    std::size_t workerStackSize = 256 * 1024; // request handling needs little
};

} // namespace sentrovel
