#pragma once

#include "base/SettingsKeys.h"

#include <chrono>
#include <memory>
#include <string>

namespace sentrovel {

// Where and how one GET goes: the address part of the URL, the request
// target sent verbatim on the request line, and the two time limits.
struct TransferRequest {
    std::string serverUrl; // scheme and authority, for example "http://127.0.0.1:8099"
    std::string target;    // path and query, exactly as the request line carries them
    std::chrono::milliseconds connectTimeout = std::chrono::seconds(keys::IPServerConnectTimeout.fallback);
    std::chrono::milliseconds totalTimeout = std::chrono::seconds(keys::IPServerTimeout.fallback);
};

// One HTTP/1.1 GET on libcurl's multi interface, driven by the main thread's
// event loop: libcurl's sockets are watched by socket notifiers and its time-outs
// by a timer, so the transfer costs the loop nothing while it waits and the loop
// serves everything else at once. No redirects, no proxy; the client identifies
// itself as the central server expects. Main thread only.
class CurlTransfer {
public:
    static constexpr std::size_t maxReplySize = 1048576;

    // Starts the transfer; it moves on while the event loop runs.
    explicit CurlTransfer(const TransferRequest& request);
    // Ends the transfer where it stands (a cut): its connection is closed.
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    bool ended() const;
    // After the end: whether the body arrived with a 2xx status.
    bool succeeded() const;
    const std::string& body() const;
    // After the end, when it did not succeed: the status line of a non-2xx reply, or the error.
    std::string failureText() const;

private:
    struct Handles;
    std::unique_ptr<Handles> handles_;
};

// The URL split where the request target begins: "http://host:81/sub" gives "http://host:81" and "/sub".
std::pair<std::string, std::string> splitServerUrl(const std::string& ipServer);

} // namespace sentrovel
