#include "ReplyWriter.h"

#include <algorithm>

namespace sentrovel {

namespace {

// A body that cannot go out with sendfile (over TLS without kernel TLS) is read and written in
// pieces this large: a snapshot of a few tens of KB takes one read and one write call, which
// gave 10% more snapshots per second over HTTPS than pieces of 32 KB.
constexpr std::size_t pieceSize = 65536;

// Where a send that moved no bytes leaves the reply.
ReplyWriter::Progress stoppedBy(Sent sent) {
    return sent.kind == Sent::Kind::NoRoom ? ReplyWriter::Progress::NoRoom : ReplyWriter::Progress::Failed;
}

std::string challengeBody(const HttpResponse& response) {
    return "<HTML><BODY><B>" + std::to_string(response.statusCode()) + " " + response.StatusText +
           "</B></BODY></HTML>";
}

void addHeader(std::string& head, std::string_view name, std::string_view value) {
    head.append(name).append(": ").append(value).append("\r\n");
}

bool isOneLine(std::string_view text) {
    return text.find_first_of("\r\n") == std::string_view::npos;
}

std::string_view rest(const std::string& text, std::size_t sent) {
    return std::string_view(text).substr(sent);
}

} // namespace

void completeReply(HttpResponse& response) {
    if (!response.BasicRealm.empty()) {
        response.setStatusCode(401);
        if (response.BodyText.empty() && !response.BodyStream)
            response.BodyText = challengeBody(response);
    }
    if (response.ContentLength < 0 && !response.LiveStream) {
        if (!response.BodyText.empty())
            response.ContentLength = static_cast<long long>(response.BodyText.size());
        else if (response.BodyStream)
            response.ContentLength = static_cast<long long>(response.BodyStream->size());
        else
            response.ContentLength = 0;
    }
}

std::string replyHead(const HttpResponse& response) {
    std::string head;
    head.reserve(256);
    head.append("HTTP/1.1 ").append(std::to_string(response.statusCode())).append(" ");
    head.append(response.StatusText).append("\r\n");
    addHeader(head, "Connection", response.CloseAfterReply ? "close" : "keep-alive");
    if (!response.ContentType.empty())
        addHeader(head, "Content-Type", response.ContentType);
    if (response.ContentLength >= 0) // a live body has none: it ends with the connection
        addHeader(head, "Content-Length", std::to_string(response.ContentLength));
    addHeader(head, "Server", response.ServerHeader);
    if (!response.BasicRealm.empty())
        addHeader(head, "WWW-Authenticate", "Basic realm=\"" + response.BasicRealm + "\"");
    for (const auto& [name, value] : response.ExtraHeaders) {
        if (isOneLine(name) && isOneLine(value))
            addHeader(head, name, value);
    }
    for (const Cookie& cookie : response.ResponseCookies) {
        head.append("Set-Cookie: ").append(cookie.name).append("=").append(cookie.value);
        if (!cookie.path.empty())
            head.append("; path=").append(cookie.path);
        if (cookie.secure)
            head.append("; Secure");
        if (cookie.httpOnly)
            head.append("; HttpOnly");
        if (!cookie.sameSite.empty() && isOneLine(cookie.sameSite))
            head.append("; SameSite=").append(cookie.sameSite);
        head.append("\r\n");
    }
    head.append("\r\n");
    return head;
}

ReplyWriter::ReplyWriter(HttpResponse& response, BodyMode mode) {
    completeReply(response);
    head_ = replyHead(response);
    if (mode == BodyMode::HeadOnly)
        return;
    if (!response.BodyText.empty()) {
        piece_ = std::move(response.BodyText);
    } else if (response.BodyStream) {
        body_ = std::move(response.BodyStream);
        bodyLeft_ = body_->size();
    }
}

ReplyWriter::Progress ReplyWriter::send(ByteStream& stream) {
    if (body_ && body_->fileDescriptor() >= 0 && stream.sendsFiles())
        return sendFile(stream);
    return sendPieces(stream);
}

ReplyWriter::Progress ReplyWriter::sendFile(ByteStream& stream) {
    while (headSent_ < head_.size()) {
        const Sent sent =
            stream.send(rest(head_, headSent_), {}, bodyLeft_ > 0 ? MoreFollows::Yes : MoreFollows::No);
        if (sent.kind != Sent::Kind::Bytes)
            return stoppedBy(sent);
        headSent_ += sent.count;
        sentBytes_ += sent.count;
    }
    while (bodyLeft_ > 0) {
        const Sent sent = stream.sendFile(body_->fileDescriptor(), body_->size() - bodyLeft_, bodyLeft_);
        if (sent.kind != Sent::Kind::Bytes)
            return stoppedBy(sent);
        bodyLeft_ -= sent.count;
        sentBytes_ += sent.count;
    }
    return Progress::Done;
}

ReplyWriter::Progress ReplyWriter::sendPieces(ByteStream& stream) {
    while (true) {
        if (pieceSent_ == piece_.size()) {
            if (bodyLeft_ == 0 && headSent_ == head_.size())
                return Progress::Done;
            // The head waits for the first piece, so a small body goes out in one write.
            if (bodyLeft_ > 0 && !readPiece())
                return Progress::Failed;
        }
        const Sent sent = stream.send(rest(head_, headSent_), rest(piece_, pieceSent_), MoreFollows::No);
        if (sent.kind != Sent::Kind::Bytes)
            return stoppedBy(sent);
        const std::size_t ofHead = std::min(sent.count, head_.size() - headSent_);
        headSent_ += ofHead;
        pieceSent_ += sent.count - ofHead;
        sentBytes_ += sent.count;
    }
}

bool ReplyWriter::readPiece() {
    // The first piece is read in behind the head, so head and piece go out as one buffer and no
    // stream copies them together (over TLS that copy was a whole photo per reply).
    std::size_t got = 0;
    if (headSent_ < head_.size()) {
        piece_.assign(rest(head_, headSent_));
        got = piece_.size();
        headSent_ = head_.size();
    }
    const std::size_t headInPiece = got;
    piece_.resize(got + static_cast<std::size_t>(std::min<std::uint64_t>(bodyLeft_, pieceSize)));
    while (got < piece_.size()) {
        const std::size_t more = body_->read(piece_.data() + got, piece_.size() - got);
        if (more == 0)
            return false;
        got += more;
    }
    bodyLeft_ -= got - headInPiece;
    pieceSent_ = 0;
    return true;
}

} // namespace sentrovel
