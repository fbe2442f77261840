#include "TlsStream.h"

#include <algorithm>
#include <openssl/err.h>
#include <utility>

namespace sentrovel {

namespace {

constexpr unsigned char handshakeRecord = 0x16;

// head and piece in one record, so a small reply costs one write; per thread, so an idle
// connection holds nothing (the writes accept a buffer that moved).
std::string_view joined(std::string_view first, std::string_view second) {
    if (first.empty())
        return second;
    if (second.empty())
        return first;
    thread_local std::string buffer;
    buffer.assign(first).append(second);
    return buffer;
}

} // namespace

TlsStream::TlsStream(int descriptor, std::shared_ptr<const TlsContext> context)
    : context_(std::move(context)), ssl_(SSL_new(context_->native())), descriptor_(descriptor) {
    if (!ssl_ || !SSL_set_fd(ssl_.get(), descriptor))
        throwTlsError("Cannot begin a TLS connection");
    SSL_set_accept_state(ssl_.get());
    BIO* socket = SSL_get_rbio(ssl_.get());
    BIO_set_callback_ex(socket, &TlsStream::socketRead);
    BIO_set_callback_arg(socket, reinterpret_cast<char*>(this));
}

long TlsStream::socketRead(BIO* bio, int operation, const char* argument, std::size_t length, int, long,
                           int result, std::size_t* processed) {
    if (operation != (BIO_CB_READ | BIO_CB_RETURN))
        return result;
    auto* stream = reinterpret_cast<TlsStream*>(BIO_get_callback_arg(bio));
    // The layer reads ahead as much as its buffer takes: less, or nothing, and the socket is empty.
    const std::size_t got = result > 0 && processed ? *processed : 0;
    stream->socketDrained_ = got < length;
    // Every TLS connection begins with a handshake record; the first bytes tell, without a look of their own.
    if (got > 0 && !std::exchange(stream->firstByteSeen_, true))
        stream->notTls_ = static_cast<unsigned char>(argument[0]) != handshakeRecord;
    return result;
}

bool TlsStream::tookAllArrived() const {
    return socketDrained_ && !SSL_has_pending(ssl_.get());
}

TlsStream::Handshake TlsStream::handshake() {
    ERR_clear_error();
    const int result = SSL_do_handshake(ssl_.get());
    if (result == 1) {
        established_ = true;
        return Handshake::Done;
    }
    const Outcome outcome = outcomeOf(result);
    if (notTls_)
        return Handshake::NotTls;
    switch (outcome) {
    case Outcome::WantInput:
        return Handshake::WantInput;
    case Outcome::WantRoom:
        return Handshake::WantRoom;
    case Outcome::Ended:
    case Outcome::Failed:
        break;
    }
    return Handshake::Failed;
}

TlsStream::Outcome TlsStream::outcomeOf(int result) {
    switch (SSL_get_error(ssl_.get(), result)) {
    case SSL_ERROR_WANT_READ:
        return Outcome::WantInput;
    case SSL_ERROR_WANT_WRITE:
        return Outcome::WantRoom;
    case SSL_ERROR_ZERO_RETURN:
        ended_ = true;
        return Outcome::Ended;
    default:
        failed_ = true;
        ERR_clear_error(); // a client's bad bytes say nothing about the next connection on this thread
        return Outcome::Failed;
    }
}

Sent TlsStream::notSent(int result) {
    switch (outcomeOf(result)) {
    case Outcome::WantInput:
    case Outcome::WantRoom:
        return {Sent::Kind::NoRoom};
    case Outcome::Ended:
    case Outcome::Failed:
        break;
    }
    return {Sent::Kind::Failed};
}

std::size_t TlsStream::bytesRead() const {
    return static_cast<std::size_t>(BIO_number_read(SSL_get_rbio(ssl_.get())));
}

Arrived TlsStream::readArrived(char* into, std::size_t capacity) {
    // The TLS layer reads ahead and decrypts a record whole: what it holds beyond what fits here
    // waits inside it, where the socket's readiness cannot tell of it. So read on until the buffer
    // is full or the layer holds nothing more (what the socket holds, it tells of).
    std::size_t count = 0;
    while (count < capacity && !failed_ && !ended_ && (count == 0 || SSL_has_pending(ssl_.get()))) {
        ERR_clear_error();
        std::size_t got = 0;
        const int result = SSL_read_ex(ssl_.get(), into + count, capacity - count, &got);
        if (result == 1) {
            count += got;
            continue;
        }
        const Outcome outcome = outcomeOf(result);
        if (outcome == Outcome::WantInput || outcome == Outcome::WantRoom)
            break;
    }
    if (count > 0)
        return {Arrived::Kind::Bytes, count};
    if (failed_)
        return {Arrived::Kind::Failed};
    return {ended_ ? Arrived::Kind::Ended : Arrived::Kind::Nothing};
}

Sent TlsStream::send(std::string_view first, std::string_view second, MoreFollows) {
    if (failed_)
        return {Sent::Kind::Failed};
    const std::string_view bytes = joined(first, second);
    ERR_clear_error();
    std::size_t written = 0;
    const int result = SSL_write_ex(ssl_.get(), bytes.data(), bytes.size(), &written);
    if (result == 1)
        return {Sent::Kind::Bytes, written};
    return notSent(result);
}

bool TlsStream::sendsFiles() const {
    return BIO_get_ktls_send(SSL_get_wbio(ssl_.get())) != 0;
}

Sent TlsStream::sendFile(int file, std::uint64_t offset, std::uint64_t count) {
    constexpr std::uint64_t mostPerCall = 0x7ffff000;
    ERR_clear_error();
    const ossl_ssize_t sent = SSL_sendfile(ssl_.get(), file, static_cast<off_t>(offset),
                                           static_cast<std::size_t>(std::min(count, mostPerCall)), 0);
    if (sent > 0)
        return {Sent::Kind::Bytes, static_cast<std::size_t>(sent)};
    if (sent == 0)
        return {Sent::Kind::Failed}; // the file is shorter than it was
    return notSent(static_cast<int>(sent));
}

void TlsStream::closeNotify() {
    if (!established_ || failed_)
        return;
    ERR_clear_error();
    SSL_shutdown(ssl_.get());
    ERR_clear_error();
}

} // namespace sentrovel
