#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace sentrovel {

// Where and how one GET goes: the address part of the URL, the request
// target sent verbatim on the request line, and the two time limits.
struct TransferRequest {
    std::string serverUrl; // scheme and authority, for example "http://127.0.0.1:8099"
    std::string target;    // path and query, exactly as the request line carries them
    std::chrono::milliseconds connectTimeout{15000};
    std::chrono::milliseconds totalTimeout{60000};
};

// One HTTP/1.1 GET on libcurl's multi interface, advanced in slices so the
// caller can keep its event loop running between them. No redirects, no
// proxy, the client identifies itself as the central server expects.
class CurlTransfer {
public:
    static constexpr std::size_t maxReplySize = 1048576;

    explicit CurlTransfer(const TransferRequest& request);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // Moves the transfer on, waiting at most `wait` for the socket; true once it has ended.
    bool advance(std::chrono::milliseconds wait);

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
