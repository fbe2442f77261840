#pragma once

#include "OpenSsl.h"

#include <chrono>
#include <string>

namespace sentrovel {

// What the encrypted port presents and accepts: a certificate (with the chain
// that may follow it) and its private key, TLS 1.2 and 1.3 only, with forward
// secret AEAD ciphers. Shared by every connection of the port, on any thread.
class TlsContext {
public:
    // From PEM texts; throws TlsError saying what is wrong (nothing readable, a key
    // that needs a passphrase, a key that does not belong to the certificate).
    TlsContext(const std::string& certificatePem, const std::string& keyPem);

    SSL_CTX* native() const { return context_.get(); }
    // SHA-256 of the certificate, as "AB:CD:...", as `openssl x509 -fingerprint -sha256` shows it.
    const std::string& fingerprint() const { return fingerprint_; }
    std::chrono::system_clock::time_point validUntil() const { return validUntil_; }
    // Issued by itself (as the installation's own certificate is): no browser can check it.
    bool selfSigned() const { return selfSigned_; }

private:
    SslContextPtr context_;
    std::string fingerprint_;
    std::chrono::system_clock::time_point validUntil_;
    bool selfSigned_ = false;
};

// The cipher choices of the encrypted port, for a server that is to match it (a benchmark's).
inline constexpr const char* tls12Ciphers = "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                            "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                                            "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
inline constexpr const char* tls13Ciphers =
    "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";
inline constexpr const char* tlsGroups = "X25519:P-256:P-384";

} // namespace sentrovel
