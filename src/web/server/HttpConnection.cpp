#include "HttpConnection.h"

#include "ReplyWriter.h"
#include "TIdHTTPResponseInfo.h"
#include "TextRules.h"

#include <array>
#include <exception>

namespace sentrovel {

namespace {
constexpr std::size_t receiveBufferSize = 32768;
} // namespace

HttpConnection::HttpConnection(ByteStream& stream, const HttpServerConfig& config, RequestHandler& handler,
                               TIdHTTPDefaultSessionList* sessions, PeerEndpoint peer)
    : stream_(stream), config_(config), handler_(handler), sessions_(sessions), peer_(std::move(peer)) {}

void HttpConnection::serve() {
    while (true) {
        ParseResult parsed = parseRequest(input_, inputEnded_, config_.limits);
        switch (parsed.status) {
        case ParseResult::Status::Incomplete:
            if (inputEnded_ || !receive())
                return;
            break;
        case ParseResult::Status::Invalid:
            return;
        case ParseResult::Status::Ignored:
            input_.erase(0, parsed.consumed);
            break;
        case ParseResult::Status::Complete:
            input_.erase(0, parsed.consumed);
            if (answer(parsed.request) == Next::Close)
                return;
            break;
        }
    }
}

bool HttpConnection::receive() {
    using namespace std::chrono;
    // A kept connection may wait long for its next request; a request that has begun must arrive promptly.
    milliseconds timeout = config_.idleTimeout;
    if (!input_.empty()) {
        if (requestDeadline_ == steady_clock::time_point{})
            requestDeadline_ = steady_clock::now() + config_.headerTimeout;
        timeout = duration_cast<milliseconds>(requestDeadline_ - steady_clock::now()) + milliseconds(1);
        if (timeout <= milliseconds(0))
            return false;
    }
    std::array<char, receiveBufferSize> buffer;
    const std::optional<std::size_t> got = stream_.readSome(buffer.data(), buffer.size(), timeout);
    if (!got)
        return false;
    if (*got == 0)
        inputEnded_ = true;
    input_.append(buffer.data(), *got);
    return true;
}

void HttpConnection::findSession(TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response) {
    if (!sessions_)
        return;
    for (const std::string& id : request.cookieValues(sessionCookieName)) {
        if (SessionPtr session = sessions_->FindSession(id, request.PeerAddress)) {
            request.Session = session;
            response.Session = std::move(session);
            return;
        }
    }
}

HttpConnection::Next HttpConnection::answer(TIdHTTPRequestInfo& request) {
    requestDeadline_ = {};
    request.PeerAddress = peer_.address;
    request.PeerPort = peer_.port;
    TIdHTTPResponseInfo response;
    response.CloseAfterReply = !(config_.KeepAlive && equalsIgnoringCase(request.Connection, "keep-alive"));
    findSession(request, response);
    if (!trimmedBlanks(config_.ServerSoftware).empty())
        response.ServerHeader = config_.ServerSoftware;
    try {
        handler_.IdHTTPServerMainCommandGet(request, response);
    } catch (const std::exception& error) {
        response.setStatusCode(500);
        response.BodyText = error.what();
    } catch (...) {
        response.setStatusCode(500);
        response.BodyText = "Unknown error";
    }
    const BodyMode mode = request.Method == "HEAD" ? BodyMode::HeadOnly : BodyMode::Send;
    if (!writeReply(stream_, response, mode))
        return Next::Close;
    return response.CloseAfterReply ? Next::Close : Next::Continue;
}

} // namespace sentrovel
