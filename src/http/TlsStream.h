#pragma once

#include "ByteStream.h"
#include "OpenSsl.h"
#include "TlsContext.h"
#include "UnsentOutput.h"

#include <memory>

namespace sentrovel {

// A TLS connection over a non-blocking TCP socket: the handshake, then the
// same reads and writes as a plain socket, never waiting. Used by one thread
// at a time; the caller keeps the socket open.
class TlsStream final : public ByteStream {
public:
    // Throws TlsError when the system refuses (out of memory).
    TlsStream(int descriptor, std::shared_ptr<const TlsContext> context);
    // Its TLS layer tells it of each socket read by its address.
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    enum class Handshake { Done, WantInput, WantRoom, NotTls, Failed };
    // Takes the handshake as far as the client's bytes allow. NotTls: the client began with
    // something else than a TLS record (a plain HTTP request, say).
    Handshake handshake();
    bool established() const { return established_; }
    // Whether the last read (of a request or the handshake) took all the socket held: the socket's
    // last read was short or found nothing, and the TLS layer keeps nothing undelivered.
    bool tookAllArrived() const;
    // Bytes the TLS layer has taken from the socket so far.
    std::size_t bytesRead() const;

    Arrived readArrived(char* into, std::size_t capacity) override;
    Sent send(std::string_view first, std::string_view second, MoreFollows more) override;
    // With kernel TLS for sending, files go out with sendfile, encrypted by the kernel.
    bool sendsFiles() const override;
    Sent sendFile(int file, std::uint64_t offset, std::uint64_t count) override;
    bool holdsUnsentOutput() const override { return hasUnsentOutput(descriptor_); }
    void announceRoomOnlyWhenAllSent(bool on) override {
        sentrovel::announceRoomOnlyWhenAllSent(descriptor_, on);
    }
    // The TLS goodbye, as far as the socket takes it at once; nothing after a failure.
    void closeNotify();

private:
    // After a failed call: what to wait for, or that the connection is over.
    enum class Outcome { WantInput, WantRoom, Ended, Failed };
    Outcome outcomeOf(int result);
    // What a write that failed with this result means for the reply.
    Sent notSent(int result);
    // Told of each read of the socket by the TLS layer.
    static long socketRead(BIO* bio, int operation, const char* argument, std::size_t length, int argi,
                           long argl, int result, std::size_t* processed);

    std::shared_ptr<const TlsContext> context_;
    SslPtr ssl_;
    const int descriptor_;
    bool established_ = false;
    bool firstByteSeen_ = false;
    bool notTls_ = false;
    bool failed_ = false;
    bool ended_ = false;
    bool socketDrained_ = false;
};

} // namespace sentrovel
