#pragma once

#include "WireClient.h"
#include "http/OpenSsl.h"

namespace sentrovel::test {

// The same client over TLS, which it begins at once. Any certificate is taken: what is under test
// is the server's replies, not its name.
class TlsWireClient final : public WireClient {
public:
    explicit TlsWireClient(unsigned short port)
        : WireClient(port), context_(SSL_CTX_new(TLS_client_method())),
          tls_(context_ ? SSL_new(context_.get()) : nullptr) {
        if (!tls_ || !SSL_set_fd(tls_.get(), descriptor()) || SSL_connect(tls_.get()) != 1)
            throw std::runtime_error("no TLS handshake");
    }

private:
    ssize_t transmit(std::string_view bytes) override {
        std::size_t sent = 0;
        return SSL_write_ex(tls_.get(), bytes.data(), bytes.size(), &sent) == 1 ? static_cast<ssize_t>(sent)
                                                                                : -1;
    }
    ssize_t receive(char* into, std::size_t capacity) override {
        std::size_t got = 0;
        return SSL_read_ex(tls_.get(), into, capacity, &got) == 1 ? static_cast<ssize_t>(got) : 0;
    }
    bool holdsReceived() const override { return SSL_pending(tls_.get()) > 0; }

    SslContextPtr context_;
    SslPtr tls_;
};

} // namespace sentrovel::test
