#pragma once

#include "ByteStream.h"
#include "HttpResponse.h"

#include <cstdint>
#include <memory>
#include <string>

namespace sentrovel {

enum class BodyMode { Send, HeadOnly };

// Turns a realm into the 401 challenge and fills an unknown Content-Length.
void completeReply(HttpResponse& response);
// Status line, headers in their fixed order, Set-Cookie lines and the empty line.
std::string replyHead(const HttpResponse& response);

// The one way a reply goes out: its head, then its body, sent as far as the
// connection takes it each time, so a client that reads slowly holds no thread
// while the rest waits for room. A file goes without being copied through this
// process where the stream allows; other bodies go in pieces of at most 64 KB,
// the first one with the head.
class ReplyWriter {
public:
    // Completes the response and takes its body.
    ReplyWriter(HttpResponse& response, BodyMode mode);

    enum class Progress { Done, NoRoom, Failed };
    // Failed: the connection failed, or the body was shorter than it claimed ("No data to read.").
    Progress send(ByteStream& stream);
    // Bytes of head and body out so far.
    std::uint64_t sentBytes() const { return sentBytes_; }

private:
    Progress sendFile(ByteStream& stream);
    Progress sendPieces(ByteStream& stream);
    // The next piece of the body stream; false when the stream ends early.
    bool readPiece();

    std::string head_;
    std::size_t headSent_ = 0;
    std::string piece_; // the text body, or the current piece of the body stream
    std::size_t pieceSent_ = 0;
    std::unique_ptr<ReplyStream> body_;
    std::uint64_t bodyLeft_ = 0; // of the body stream: still to read, or for a file still to send
    std::uint64_t sentBytes_ = 0;
};

} // namespace sentrovel
