#pragma once

#include "ByteStream.h"
#include "HttpServerConfig.h"
#include "LiveBody.h"
#include "ReplyWriter.h"
#include "RequestHandler.h"
#include "WebSessionList.h"

#include <chrono>
#include <memory>
#include <string>

namespace sentrovel {

struct PeerEndpoint {
    std::string address; // dotted form
    unsigned short port = 0;
};

// Where a connection counts the bytes it holds for a request that has not arrived whole (and the
// requests behind it). False: the server's budget for such bytes is spent and the connection is
// to give way.
class HeldInput {
public:
    virtual ~HeldInput() = default;
    virtual bool hold(std::size_t bytes) = 0;
};

// What the connection's stream runs over, which its requests are told. Strict: encrypted with a
// certificate browsers can check, so they are told to come back by HTTPS alone.
enum class Transport { Plain, Encrypted, EncryptedStrict };

// The request loop of one connection, driven by its readiness: take what has
// arrived, answer every complete request in it (find its session, call the
// handler, write the reply), keep the connection or close it. A reply the
// client does not take at once is parked, and no further request is read until
// it has gone. Anything unusable from the client ends the connection quietly,
// without a reply. A reply with a live body (a video) is the connection's last: once its head
// has gone the connection sends the body's newest piece whenever it has room, and parks,
// waiting for nothing in the pool, while there is none; `wake` brings it back.
class HttpConnection {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // `sessions`: none while session state is off. `held`: none counts nothing.
    HttpConnection(ByteStream& stream, const HttpServerConfig& config, RequestHandler& handler,
                   WebSessionList* sessions, PeerEndpoint peer, Transport transport = Transport::Plain,
                   HeldInput* held = nullptr, std::shared_ptr<ConnectionWake> wake = nullptr);
    // Tells a live body its viewer has gone.
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // WaitForOutput: for room to send a parked reply, or to answer the next request already
    // buffered (a new turn, once the client has room for its reply). Park: for the wake.
    enum class Progress { WaitForInput, WaitForOutput, Park, Close };
    // Sends on a parked reply, then answers what has arrived. Never waits.
    Progress serveReady();
    // When the connection is to be closed quietly unless it gets on: the head time-out
    // from its start and from the first bytes of a later request, the idle time-out
    // after a reply, the head time-out from the last bytes a parked reply got out.
    TimePoint deadline() const;
    // Since when nothing has been asked of it: its start, or the last write of its latest reply.
    TimePoint idleSince() const { return idleSince_; }

private:
    enum class Next { Continue, Park, Stream, Close };
    // What the connection is waiting for, which chooses its time-out.
    enum class Waiting { FirstRequest, NextRequest, RestOfRequest, ClientToRead };

    Progress sendParked();
    Progress readAndAnswer();
    Progress answerBuffered();
    Next answer(HttpRequest& request);
    Next send(ReplyWriter reply, bool closeAfter);
    // Sends the live body's pieces as far as the client takes them; parks when there is none.
    Progress streamOn();
    // The next piece to send, or none when the connection parks; false when the body is over.
    bool takeNextPiece(Progress& parkOrClose);
    // Tells the count what the input now holds; false when the connection is to give way.
    bool holdInput();
    // Once a request's head is whole: a body that is kept gets its room at once (growing by
    // doubling would hold up to twice its length); of one that is not, what has arrived is let go.
    void makeRoomForBody(const ParseResult& parsed);
    void letBodyGo(std::size_t bodyStart);
    void findSession(HttpRequest& request, HttpResponse& response);
    void startWaiting(Waiting waiting);
    // The whole reply has gone, in a write begun at `lastSent` (before the client could
    // have it): the connection waits for its next request.
    void replyTaken(TimePoint lastSent);

    ByteStream& stream_;
    const HttpServerConfig& config_;
    RequestHandler& handler_;
    WebSessionList* sessions_;
    PeerEndpoint peer_;
    Transport transport_;
    HeldInput* held_;
    std::string input_;
    std::size_t heldBytes_ = 0; // last told to `held_`
    std::size_t bodyLetGo_ = 0; // of the request at the front of the input
    bool inputEnded_ = false;
    bool waitingForClientToRead_ = false; // its replies wait unsent; the next request waits for them
    std::unique_ptr<ReplyWriter>
        parked_; // only while a reply waits for room, which idle connections never do
    bool closeAfterParked_ = false;
    std::shared_ptr<ConnectionWake> wake_;
    std::shared_ptr<LiveBody> live_;               // from the live reply's head on
    std::shared_ptr<const std::string> livePiece_; // the piece being sent
    std::size_t livePieceSent_ = 0;
    bool streamParked_ = false;
    Waiting waiting_ = Waiting::FirstRequest;
    TimePoint waitingSince_;
    TimePoint idleSince_;
};

} // namespace sentrovel
