#pragma once

#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sentrovel {

// OpenSSL objects owned like any other: freed with the function OpenSSL gives for them.
template <auto Free> struct OpenSslFree {
    template <typename T> void operator()(T* object) const { Free(object); }
};
template <typename T, auto Free> using OpenSslPtr = std::unique_ptr<T, OpenSslFree<Free>>;

using BioPtr = OpenSslPtr<BIO, BIO_free_all>;
using EvpKeyPtr = OpenSslPtr<EVP_PKEY, EVP_PKEY_free>;
using X509Ptr = OpenSslPtr<X509, X509_free>;
using SslContextPtr = OpenSslPtr<SSL_CTX, SSL_CTX_free>;
using SslPtr = OpenSslPtr<SSL, SSL_free>;

// A certificate or key that cannot be used, or a TLS set-up that failed; the message says why.
class TlsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// Throws TlsError with `what` and OpenSSL's reasons.
[[noreturn]] void throwTlsError(std::string what);

// A password callback that gives none: an encrypted key fails to load instead of asking
// for its passphrase on a terminal nobody watches.
int refusePassphrase(char* buffer, int size, int writing, void* data);
// The private key of a PEM text; throws TlsError when there is none that can be used.
EvpKeyPtr readPrivateKey(std::string_view pem);

// A memory BIO reading `text`, which must outlive it.
BioPtr readingBio(std::string_view text);
// What a memory BIO holds.
std::string bioText(BIO* bio);

} // namespace sentrovel
