/*
 * Builds and writes HTTP/1.1 replies. completeReply settles the status and Content-Length,
 * replyHead turns the response into header text, and writeReply sends that head with a body text,
 * a body stream or nothing. A body text wins over a body stream, both for Content-Length and for
 * what is sent. A stream with a file descriptor goes through the socket's sendFile; otherwise it
 * is read into a stack buffer and sent piece by piece.
 */
#include "ReplyWriter.h"

#include <array>

namespace sentrovel {

namespace {

constexpr std::size_t pieceSize = 32768;

std::string challengeBody(const TIdHTTPResponseInfo& response) {
    return "<HTML><BODY><B>" + std::to_string(response.StatusCode()) + " " + response.StatusText +
           "</B></BODY></HTML>";
}

void addHeader(std::string& head, std::string_view name, std::string_view value) {
    head.append(name).append(": ").append(value).append("\r\n");
}

bool isOneLine(std::string_view text) {
    return text.find_first_of("\r\n") == std::string_view::npos;
}

bool writeStream(ByteStream& stream, std::string_view head, ReplyStream& body) {
    if (body.fileDescriptor() >= 0) {
        // An empty optional means this stream cannot send files, so the piece loop below takes
        // over.
        if (const auto sent = stream.sendFile(head, body.fileDescriptor(), body.size()))
            return *sent;
    }
    std::array<char, pieceSize> piece;
    std::uint64_t left = body.size();
    bool headSent = false;
    // The first piece travels with the head, so a small file is one write.
    while (left > 0) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(left, pieceSize));
        std::size_t got = 0;
        // Reads until the piece is full; a read of 0 means the stream ended before the size it
        // claimed.
        while (got < wanted) {
            const std::size_t more = body.read(piece.data() + got, wanted - got);
            if (more == 0)
                return false; // "No data to read."
            got += more;
        }
        if (!stream.write(headSent ? std::string_view() : head, std::string_view(piece.data(), got)))
            return false;
        headSent = true;
        left -= got;
    }
    // An empty body never enters the loop, so its head is written alone here; e.g. 40000 bytes go
    // as the head with 32768 bytes, then a second write of 7232.
    return headSent || stream.write(head);
}

} // namespace

void completeReply(TIdHTTPResponseInfo& response) {
    if (!response.BasicRealm.empty()) {
        // A realm always means a 401 challenge, whatever status was set; the default body is added
        // only when there is no other.
        response.setStatusCode(401);
        if (response.BodyText.empty() && !response.BodyStream)
            response.BodyText = challengeBody(response);
    }
    // Negative means not yet known; e.g. a 12-byte BodyText gives 12, and no body at all gives 0.
    if (response.ContentLength < 0) {
        if (!response.BodyText.empty())
            response.ContentLength = static_cast<long long>(response.BodyText.size());
        else if (response.BodyStream)
            response.ContentLength = static_cast<long long>(response.BodyStream->size());
        else
            response.ContentLength = 0;
    }
}

std::string replyHead(const TIdHTTPResponseInfo& response) {
    std::string head;
    head.reserve(256);
    head.append("HTTP/1.1 ").append(std::to_string(response.StatusCode())).append(" ");
    head.append(response.StatusText).append("\r\n");
    addHeader(head, "Connection", response.CloseAfterReply ? "close" : "keep-alive");
    if (!response.ContentType.empty())
        addHeader(head, "Content-Type", response.ContentType);
    addHeader(head, "Content-Length", std::to_string(response.ContentLength));
    addHeader(head, "Server", response.ServerHeader);
    if (!response.BasicRealm.empty())
        addHeader(head, "WWW-Authenticate", "Basic realm=\"" + response.BasicRealm + "\"");
    for (const auto& [name, value] : response.ExtraHeaders) {
        // A name or value holding CR or LF is dropped, so an extra header can never split the head
        // into more lines.
        if (isOneLine(name) && isOneLine(value))
            addHeader(head, name, value);
    }
    for (const Cookie& cookie : response.ResponseCookies) {
        head.append("Set-Cookie: ").append(cookie.name).append("=").append(cookie.value);
        if (!cookie.path.empty())
            head.append("; path=").append(cookie.path);
        head.append("\r\n");
    }
    head.append("\r\n");
    return head;
}

bool writeReply(ByteStream& stream, TIdHTTPResponseInfo& response, BodyMode mode) {
    completeReply(response);
    const std::string head = replyHead(response);
    // Marked before writing, so it stays set even when the write fails.
    response.HeadWritten = true;
    // A head-only reply still carries the body's Content-Length, since completeReply ran first.
    if (mode == BodyMode::HeadOnly)
        return stream.write(head);
    if (!response.BodyText.empty())
        return stream.write(head, response.BodyText);
    if (response.BodyStream)
        return writeStream(stream, head, *response.BodyStream);
    return stream.write(head);
}

} // namespace sentrovel
