#include "HttpConnection.h"

#include "HttpResponse.h"
#include "base/TextRules.h"

#include <exception>
#include <memory>
#include <utility>

namespace sentrovel {

namespace {

constexpr std::size_t receiveBufferSize = 32768;
// Full reads one turn takes before the connection waits its turn again: a client sending a large
// body as fast as it can would otherwise hold a worker until the whole body is in, and every other
// connection ready meanwhile waits for each turn (1100 held bodies: a viewer's p99 of 56 ms with 4).
constexpr int readsPerTurn = 1;

// One per worker thread, on the heap: worker stacks are kept small.
char* receiveBuffer() {
    thread_local const std::unique_ptr<char[]> buffer(new char[receiveBufferSize]);
    return buffer.get();
}

} // namespace

HttpConnection::HttpConnection(ByteStream& stream, const HttpServerConfig& config, RequestHandler& handler,
                               WebSessionList* sessions, PeerEndpoint peer, Transport transport,
                               HeldInput* held, std::shared_ptr<ConnectionWake> wake)
    : stream_(stream), config_(config), handler_(handler), sessions_(sessions), peer_(std::move(peer)),
      transport_(transport), held_(held), wake_(std::move(wake)),
      waitingSince_(std::chrono::steady_clock::now()), idleSince_(waitingSince_) {}

HttpConnection::~HttpConnection() {
    if (live_)
        live_->detach();
}

HttpConnection::Progress HttpConnection::serveReady() {
    if (std::exchange(waitingForClientToRead_, false))
        stream_.announceRoomOnlyWhenAllSent(false);
    if (live_ && !parked_)
        return streamOn();
    // A parked reply goes first; then the requests that have waited their turn in the buffer.
    Progress progress = parked_ ? sendParked() : answerBuffered();
    if (progress == Progress::WaitForInput)
        progress = readAndAnswer();
    if (progress != Progress::Close && !holdInput())
        return Progress::Close;
    return progress;
}

bool HttpConnection::holdInput() {
    const std::size_t bytes = input_.empty() ? 0 : input_.capacity();
    if (!held_ || bytes == heldBytes_)
        return true;
    if (!held_->hold(bytes))
        return false;
    heldBytes_ = bytes;
    return true;
}

HttpConnection::TimePoint HttpConnection::deadline() const {
    // A viewer waiting for the next piece of a live body is not slow: the body is.
    if (streamParked_)
        return TimePoint::max();
    return waitingSince_ + (waiting_ == Waiting::NextRequest ? config_.idleTimeout : config_.headerTimeout);
}

void HttpConnection::startWaiting(Waiting waiting) {
    waiting_ = waiting;
    waitingSince_ = std::chrono::steady_clock::now();
}

HttpConnection::Progress HttpConnection::sendParked() {
    const std::uint64_t sentBefore = parked_->sentBytes();
    const TimePoint sending = std::chrono::steady_clock::now();
    switch (parked_->send(stream_)) {
    case ReplyWriter::Progress::Failed:
        return Progress::Close;
    case ReplyWriter::Progress::NoRoom:
        // A client that takes its reply, however slowly, keeps its connection.
        if (parked_->sentBytes() != sentBefore)
            startWaiting(Waiting::ClientToRead);
        return Progress::WaitForOutput;
    case ReplyWriter::Progress::Done:
        break;
    }
    parked_.reset();
    if (live_)
        return streamOn();
    if (closeAfterParked_)
        return Progress::Close;
    replyTaken(sending);
    return answerBuffered();
}

HttpConnection::Progress HttpConnection::readAndAnswer() {
    char* buffer = receiveBuffer();
    for (int reads = 1;; ++reads) {
        const Arrived arrived = stream_.readArrived(buffer, receiveBufferSize);
        if (arrived.kind == Arrived::Kind::Failed)
            return Progress::Close;
        if (arrived.kind == Arrived::Kind::Nothing)
            break;
        if (arrived.kind == Arrived::Kind::Ended)
            inputEnded_ = true;
        // A request that has begun must arrive promptly; a kept connection may wait long for the next.
        if (input_.empty() && arrived.count > 0 && waiting_ == Waiting::NextRequest)
            startWaiting(Waiting::RestOfRequest);
        input_.append(buffer, arrived.count);
        const Progress answered = answerBuffered();
        if (answered != Progress::WaitForInput)
            return answered;
        // What waits for the rest of its request counts against the server's budget as it grows.
        if (!holdInput())
            return Progress::Close;
        // A short read took all there was: the caller hears when more arrives.
        if (arrived.count < receiveBufferSize)
            break;
        // More may wait, some of it inside the TLS layer where the socket's readiness cannot tell
        // of it: a turn comes again once the others ready now have had theirs.
        if (reads == readsPerTurn)
            return Progress::WaitForOutput;
    }
    return Progress::WaitForInput;
}

HttpConnection::Progress HttpConnection::answerBuffered() {
    while (true) {
        if (input_.empty()) { // the usual case after a reply
            // A kept connection waits with no buffer of its own: thousands of them would otherwise
            // each hold the size of their last request (a browser's head is about 600 bytes).
            std::string().swap(input_);
            return inputEnded_ ? Progress::Close : Progress::WaitForInput;
        }
        ParseResult parsed = parseRequest(input_, inputEnded_, config_.limits, bodyLetGo_);
        switch (parsed.status) {
        case ParseResult::Status::Incomplete:
            makeRoomForBody(parsed);
            return inputEnded_ ? Progress::Close : Progress::WaitForInput;
        case ParseResult::Status::Invalid:
            return Progress::Close;
        case ParseResult::Status::Ignored:
            input_.erase(0, parsed.consumed);
            break;
        case ParseResult::Status::Complete:
            input_.erase(0, parsed.consumed);
            bodyLetGo_ = 0;
            switch (answer(parsed.request)) {
            case Next::Close:
                return Progress::Close;
            case Next::Park:
                return Progress::WaitForOutput;
            case Next::Stream:
                return streamOn();
            case Next::Continue:
                break;
            }
            // One request a turn while more wait: a client that pipelines takes its turn after the
            // others ready now. One whose replies wait unsent (it does not read them) gets no more
            // answered, and no turn, until they have gone.
            if (!input_.empty()) {
                waitingForClientToRead_ = stream_.holdsUnsentOutput();
                if (waitingForClientToRead_)
                    stream_.announceRoomOnlyWhenAllSent(true);
                return Progress::WaitForOutput;
            }
            break;
        }
    }
}

void HttpConnection::makeRoomForBody(const ParseResult& parsed) {
    if (parsed.bodyStart == 0)
        return; // the head is still arriving
    if (!parsed.keepsBody)
        letBodyGo(parsed.bodyStart);
    else if (parsed.request.ContentLength > 0) // within the body bound, or the parse had failed
        input_.reserve(parsed.bodyStart + static_cast<std::size_t>(parsed.request.ContentLength));
}

void HttpConnection::letBodyGo(std::size_t bodyStart) {
    // The request is incomplete, so everything after its head is its body.
    bodyLetGo_ += input_.size() - bodyStart;
    input_.resize(bodyStart);
    input_.shrink_to_fit(); // what is held is the head alone
}

void HttpConnection::findSession(HttpRequest& request, HttpResponse& response) {
    if (!sessions_)
        return;
    // Any address: a viewer whose address changed (a phone between networks) keeps the session.
    for (std::string& id : request.sessionCookieValues()) {
        request.SessionCookie = std::move(id);
        if (SessionPtr session = sessions_->findSession(request.SessionCookie, "")) {
            request.Session = session;
            response.Session = std::move(session);
            return;
        }
    }
}

HttpConnection::Next HttpConnection::answer(HttpRequest& request) {
    request.PeerAddress = peer_.address;
    request.PeerPort = peer_.port;
    request.Encrypted = transport_ != Transport::Plain;
    HttpResponse response;
    response.CloseAfterReply = !(config_.KeepAlive && equalsIgnoringCase(request.Connection, "keep-alive"));
    findSession(request, response);
    if (!trimmedBlanks(config_.ServerSoftware).empty())
        response.ServerHeader = config_.ServerSoftware;
    try {
        handler_.handleGet(request, response);
    } catch (const std::exception& error) {
        response.setStatusCode(500);
        response.BodyText = error.what();
    } catch (...) {
        response.setStatusCode(500);
        response.BodyText = "Unknown error";
    }
    // Not with a certificate no browser can check: a browser told to insist on HTTPS would then
    // leave its user no way past the warning.
    if (transport_ == Transport::EncryptedStrict)
        response.ExtraHeaders.emplace_back("Strict-Transport-Security", "max-age=31536000");
    // A live body ends with the connection; without a wake it could never park, and only its head goes.
    if (response.LiveStream)
        response.CloseAfterReply = true;
    ReplyWriter reply(response, request.Method == "HEAD" ? BodyMode::HeadOnly : BodyMode::Send);
    if (response.LiveStream && request.Method != "HEAD" && wake_) {
        live_ = std::move(response.LiveStream);
        live_->attach(wake_);
    } else if (response.LiveStream) {
        response.LiveStream->detach();
    }
    return send(std::move(reply), response.CloseAfterReply);
}

HttpConnection::Next HttpConnection::send(ReplyWriter reply, bool closeAfter) {
    const TimePoint sending = std::chrono::steady_clock::now();
    switch (reply.send(stream_)) {
    case ReplyWriter::Progress::Failed:
        return Next::Close;
    case ReplyWriter::Progress::NoRoom:
        parked_ = std::make_unique<ReplyWriter>(std::move(reply));
        closeAfterParked_ = closeAfter;
        startWaiting(Waiting::ClientToRead);
        return Next::Park;
    case ReplyWriter::Progress::Done:
        break;
    }
    if (live_)
        return Next::Stream;
    if (closeAfter)
        return Next::Close;
    replyTaken(sending);
    return Next::Continue;
}

HttpConnection::Progress HttpConnection::streamOn() {
    wake_->serving();
    streamParked_ = false;
    while (true) {
        Progress parkOrClose = Progress::Park;
        if (!livePiece_ && !takeNextPiece(parkOrClose))
            return parkOrClose;
        const Sent sent =
            stream_.send(std::string_view(*livePiece_).substr(livePieceSent_), {}, MoreFollows::No);
        if (sent.kind == Sent::Kind::Failed)
            return Progress::Close;
        if (sent.kind == Sent::Kind::NoRoom)
            return Progress::WaitForOutput; // a client that takes nothing for the head time-out is let go
        livePieceSent_ += sent.count;
        startWaiting(Waiting::ClientToRead);
        idleSince_ = waitingSince_;
        if (livePieceSent_ == livePiece_->size())
            livePiece_.reset();
    }
}

bool HttpConnection::takeNextPiece(Progress& parkOrClose) {
    LiveBody::Piece next = live_->takeNewest();
    if (!next.bytes && !next.ended) {
        wake_->park();
        // A piece that came while this turn parked rang nobody: one more look.
        next = live_->takeNewest();
        const bool news = next.bytes || next.ended;
        if (!news || !wake_->unpark()) {
            // Nothing, or a ring came first and the pool brings the connection back for it.
            livePiece_ = std::move(next.bytes);
            livePieceSent_ = 0;
            streamParked_ = !news;
            parkOrClose = Progress::Park;
            return false;
        }
    }
    if (!next.bytes) {
        parkOrClose = Progress::Close;
        return false;
    }
    livePiece_ = std::move(next.bytes);
    livePieceSent_ = 0;
    return true;
}

void HttpConnection::replyTaken(TimePoint lastSent) {
    idleSince_ = lastSent;
    startWaiting(input_.empty() ? Waiting::NextRequest : Waiting::RestOfRequest);
}

} // namespace sentrovel
