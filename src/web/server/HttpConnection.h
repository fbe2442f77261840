#pragma once

#include "ByteStream.h"
#include "HttpServerConfig.h"
#include "RequestHandler.h"
#include "TIdHTTPDefaultSessionList.h"

#include <chrono>
#include <string>

namespace sentrovel {

struct PeerEndpoint {
    std::string address; // dotted form
    unsigned short port = 0;
};

// The request loop of one connection, driven by its input: take what has
// arrived, answer every complete request in it (find its session, call the
// handler, write the reply), keep the connection or close it. Anything
// unusable from the client ends the connection quietly, without a reply.
class HttpConnection {
public:
    // `sessions`: none while session state is off.
    HttpConnection(ByteStream& stream, const HttpServerConfig& config, RequestHandler& handler,
                   TIdHTTPDefaultSessionList* sessions, PeerEndpoint peer);

    enum class Progress { WaitForInput, Close };
    // Never waits for input; replies are written in full.
    Progress serveArrived();
    // When the connection, waiting for input, is to be closed quietly: the idle
    // time-out after a reply, the head time-out once a request has begun to arrive.
    std::chrono::steady_clock::time_point deadline() const;

private:
    enum class Next { Continue, Close };
    Progress answerBuffered();
    Next answer(TIdHTTPRequestInfo& request);
    void findSession(TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response);

    ByteStream& stream_;
    const HttpServerConfig& config_;
    RequestHandler& handler_;
    TIdHTTPDefaultSessionList* sessions_;
    PeerEndpoint peer_;
    std::string input_;
    bool inputEnded_ = false;
    std::chrono::steady_clock::time_point idleDeadline_;
    std::chrono::steady_clock::time_point requestDeadline_{}; // unset until a request begins
};

} // namespace sentrovel
