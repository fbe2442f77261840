#pragma once

#include "Cookie.h"
#include "LiveBody.h"
#include "ReplyStream.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sentrovel {

class WebSession;

// The reply a request handler leaves behind; the server writes it after the handler returns.
class HttpResponse {
public:
    int statusCode() const { return statusCode_; }
    // Also sets StatusText from the status table; 404 also closes the connection after the reply.
    void setStatusCode(int code);

    std::string StatusText = "OK";
    std::string ContentType = "text/html"; // never guessed from the body
    long long ContentLength = -1;          // -1: from the body when the reply is written
    std::string BodyText;                  // wins over BodyStream when not empty
    std::unique_ptr<ReplyStream> BodyStream;
    // A body that goes on until the connection closes (a video); the reply then has no length.
    std::shared_ptr<LiveBody> LiveStream;
    std::string BasicRealm; // not empty: the reply becomes a 401 Basic challenge
    std::string ServerHeader;
    // Further header lines (name, value), sent in order after the fixed ones; a line holding CR or LF
    // is left out, so no value can end the head early.
    std::vector<std::pair<std::string, std::string>> ExtraHeaders;
    bool CloseAfterReply = true;
    std::vector<Cookie> ResponseCookies;
    std::shared_ptr<WebSession> Session;

private:
    int statusCode_ = 200;
};

} // namespace sentrovel
