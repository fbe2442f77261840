/*
 * Runs one connection's request loop: serveArrived reads whatever has arrived into input_,
 * answerBuffered parses and answers every complete request in that buffer, and answer fills in a
 * response and writes it. Two deadlines share the state: idleDeadline_ restarts after each reply,
 * requestDeadline_ is set once unparsed input remains and cleared when a request is answered, and
 * deadline() picks between them by whether input_ is empty. A failed read or write, an invalid
 * request, or input that ends mid-request closes the connection without a reply.
 */
#include "HttpConnection.h"

#include "ReplyWriter.h"
#include "TIdHTTPResponseInfo.h"
#include "TextRules.h"

#include <array>
#include <exception>

namespace sentrovel {

namespace {
// Bytes taken per read; the buffer lives on serveArrived's stack.
constexpr std::size_t receiveBufferSize = 32768;
} // namespace

HttpConnection::HttpConnection(ByteStream& stream, const HttpServerConfig& config, RequestHandler& handler,
                               TIdHTTPDefaultSessionList* sessions, PeerEndpoint peer)
    : stream_(stream), config_(config), handler_(handler), sessions_(sessions), peer_(std::move(peer)),
      idleDeadline_(std::chrono::steady_clock::now() + config.idleTimeout) {}

HttpConnection::Progress HttpConnection::serveArrived() {
    std::array<char, receiveBufferSize> buffer;
    while (true) {
        const Arrived arrived = stream_.readArrived(buffer.data(), buffer.size());
        if (arrived.kind == Arrived::Kind::Failed)
            return Progress::Close;
        if (arrived.kind == Arrived::Kind::Nothing)
            break;
        // Input that has ended is noted, and the bytes of this last read are still appended and
        // answered.
        if (arrived.kind == Arrived::Kind::Ended)
            inputEnded_ = true;
        input_.append(buffer.data(), arrived.count);
        // Each chunk is answered before the next read, so the buffer holds at most one partial
        // request plus one chunk.
        if (answerBuffered() == Progress::Close)
            return Progress::Close;
        // A short read took all there was: the caller hears when more arrives.
        if (arrived.count < buffer.size())
            break;
    }
    // A request that has begun must arrive promptly; a kept connection may wait long for the next.
    if (!input_.empty() && requestDeadline_ == std::chrono::steady_clock::time_point{})
        requestDeadline_ = std::chrono::steady_clock::now() + config_.headerTimeout;
    return Progress::WaitForInput;
}

std::chrono::steady_clock::time_point HttpConnection::deadline() const {
    // Right after a reply input_ is empty, so the idle deadline applies; with half a request
    // buffered, the head deadline applies.
    return input_.empty() ? idleDeadline_ : requestDeadline_;
}

HttpConnection::Progress HttpConnection::answerBuffered() {
    while (true) {
        if (input_.empty()) // the usual case after a reply
            return inputEnded_ ? Progress::Close : Progress::WaitForInput;
        // parseRequest is told whether input has ended, and `consumed` says how many leading bytes
        // it used up.
        ParseResult parsed = parseRequest(input_, inputEnded_, config_.limits);
        switch (parsed.status) {
        case ParseResult::Status::Incomplete:
            return inputEnded_ ? Progress::Close : Progress::WaitForInput;
        case ParseResult::Status::Invalid:
            return Progress::Close;
        // Ignored bytes are dropped without a reply and parsing goes on with the rest.
        case ParseResult::Status::Ignored:
            input_.erase(0, parsed.consumed);
            break;
        case ParseResult::Status::Complete:
            input_.erase(0, parsed.consumed);
            if (answer(parsed.request) == Next::Close)
                return Progress::Close;
            break;
        }
    }
}

// Each session cookie value is tried in order; the first that FindSession accepts for the peer's
// address is given to both request and response.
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
    // Clearing it lets serveArrived start a fresh head time-out for any pipelined request left in
    // input_.
    requestDeadline_ = {};
    request.PeerAddress = peer_.address;
    request.PeerPort = peer_.port;
    TIdHTTPResponseInfo response;
    // The connection is kept only when the configuration allows it and the client sent
    // "Connection: keep-alive" in any case; without that header it closes after the reply.
    response.CloseAfterReply = !(config_.KeepAlive && equalsIgnoringCase(request.Connection, "keep-alive"));
    findSession(request, response);
    // A blank ServerSoftware leaves the response's own Server header.
    if (!trimmedBlanks(config_.ServerSoftware).empty())
        response.ServerHeader = config_.ServerSoftware;
    // A handler exception becomes a 500 whose body is its message; whatever else the handler had
    // set on the response is kept.
    try {
        handler_.IdHTTPServerMainCommandGet(request, response);
    } catch (const std::exception& error) {
        response.setStatusCode(500);
        response.BodyText = error.what();
    } catch (...) {
        response.setStatusCode(500);
        response.BodyText = "Unknown error";
    }
    // A HEAD request gets only the headers of the reply.
    const BodyMode mode = request.Method == "HEAD" ? BodyMode::HeadOnly : BodyMode::Send;
    if (!writeReply(stream_, response, mode))
        return Next::Close;
    // Restarted only after a reply has been written in full, so the idle wait begins when the
    // reply is done.
    idleDeadline_ = std::chrono::steady_clock::now() + config_.idleTimeout;
    return response.CloseAfterReply ? Next::Close : Next::Continue;
}

} // namespace sentrovel
