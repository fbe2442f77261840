#pragma once

#include "base/SettingsKeys.h"
#include "core/EventLog.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace sentrovel {

class Engine;

// What every central-server URL starts with, and how long a command may take.
struct CentralServerEndpoint {
    std::string ipServer;
    std::string requestPrefix;
    std::chrono::milliseconds connectTimeout = std::chrono::seconds(keys::IPServerConnectTimeout.fallback);
    std::chrono::milliseconds totalTimeout = std::chrono::seconds(keys::IPServerTimeout.fallback);
};

// The endpoint as the engine's settings and identity give it.
CentralServerEndpoint centralServerEndpoint(const Engine& engine);

// The trimmed reply of a command, or the text of the failure that stopped it.
struct CommandResult {
    bool failed = false;
    std::string text;
};

// One caller's HTTP client for the central server (the IP checkout has one,
// the server accounts another) with its busy flag. A command is synchronous
// for the caller, but the event loop keeps dispatching everything while it
// waits (timers, the windows, the web server's hand-offs, each the moment it
// comes), so shut-down can run meanwhile and cut it.
class CentralServerClient {
public:
    using EndpointSource = std::function<CentralServerEndpoint()>;
    // Told when the busy flag goes up and down.
    using BusyListener = std::function<void(bool busy)>;

    CentralServerClient(EndpointSource endpoint, EventLog& log, BusyListener onBusyChanged = {});

    // One GET of IPServer + RequestPrefix + the command text; main thread only.
    CommandResult runCommand(std::string_view commandText);

    bool busy() const { return busy_; }
    // Ends the command in flight, which then fails; nothing when idle.
    void cut();

private:
    void setBusy(bool busy);
    CommandResult send(const std::string& serverUrl, const std::string& target,
                       const CentralServerEndpoint& endpoint);

    EndpointSource endpoint_;
    EventLog& log_;
    BusyListener onBusyChanged_;
    bool busy_ = false;
    bool cutRequested_ = false;
};

} // namespace sentrovel
