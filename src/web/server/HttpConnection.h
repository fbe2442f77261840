#pragma once

#include "ByteStream.h"
#include "HttpServerConfig.h"
#include "RequestHandler.h"
#include "TIdHTTPDefaultSessionList.h"

#include <string>

namespace sentrovel {

struct PeerEndpoint {
    std::string address; // dotted form
    unsigned short port = 0;
};

// The request loop of one connection: read a request, find its session, call
// the handler, write the reply, keep the connection or close it. Anything
// unusable from the client ends the loop quietly, without a reply.
class HttpConnection {
public:
    // `sessions`: none while session state is off.
    HttpConnection(ByteStream& stream, const HttpServerConfig& config, RequestHandler& handler,
                   TIdHTTPDefaultSessionList* sessions, PeerEndpoint peer);

    void serve();

private:
    enum class Next { Continue, Close };
    // False when the connection is to end (time-out, failure, or nothing more will come).
    bool receive();
    Next answer(TIdHTTPRequestInfo& request);
    void findSession(TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response);

    ByteStream& stream_;
    const HttpServerConfig& config_;
    RequestHandler& handler_;
    TIdHTTPDefaultSessionList* sessions_;
    PeerEndpoint peer_;
    std::string input_;
    bool inputEnded_ = false;
    std::chrono::steady_clock::time_point requestDeadline_{};
};

} // namespace sentrovel
