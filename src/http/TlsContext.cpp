#include "TlsContext.h"

#include <ctime>
#include <openssl/err.h>
#include <openssl/pem.h>

namespace sentrovel {

namespace {

std::chrono::system_clock::time_point timeOf(const ASN1_TIME* time) {
    std::tm parts{};
    if (!ASN1_TIME_to_tm(time, &parts))
        return {};
    return std::chrono::system_clock::from_time_t(::timegm(&parts));
}

void configure(SSL_CTX* context) {
    const bool configured = SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) &&
                            SSL_CTX_set_max_proto_version(context, TLS1_3_VERSION) &&
                            SSL_CTX_set_cipher_list(context, tls12Ciphers) &&
                            SSL_CTX_set_ciphersuites(context, tls13Ciphers) &&
                            SSL_CTX_set1_groups_list(context, tlsGroups);
    if (!configured)
        throwTlsError("Cannot configure TLS");
    // Kernel TLS, where the kernel has it, lets files go out with sendfile. A client that closes its
    // end without the TLS goodbye has ended its request as over plain TCP; no renegotiation, which
    // would let one client make the server work without end.
    SSL_CTX_set_options(context, SSL_OP_ENABLE_KTLS | SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION |
                                     SSL_OP_NO_COMPRESSION);
    // Writes go as far as the socket takes them and resume from any buffer holding the same bytes;
    // an idle connection gives its buffers back, which a thousand kept connections notice.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                                  SSL_MODE_RELEASE_BUFFERS);
    // A request's records come in one read rather than a read for each record's head and one for its body.
    SSL_CTX_set_read_ahead(context, 1);
    static const unsigned char sessionContext[] = "sentrovel";
    SSL_CTX_set_session_id_context(context, sessionContext, sizeof sessionContext - 1);
    SSL_CTX_set_default_passwd_cb(context, refusePassphrase);
}

// SHA-256 of a certificate, "AB:CD:...".
std::string certificateFingerprint(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!X509_digest(certificate, EVP_sha256(), digest, &length))
        throwTlsError("Cannot take the certificate's fingerprint");
    static const char* hex = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        if (i > 0)
            text += ':';
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

// Its own issuer, signed with its own key. (Not X509_check_issued: it also asks for a key usage
// that lets the certificate sign others, which a server's own certificate need not have.)
bool isSelfSigned(X509* certificate) {
    EVP_PKEY* key = X509_get0_pubkey(certificate);
    const bool self =
        X509_NAME_cmp(X509_get_subject_name(certificate), X509_get_issuer_name(certificate)) == 0 && key &&
        X509_verify(certificate, key) == 1;
    ERR_clear_error(); // a failed verification leaves its reason behind
    return self;
}

} // namespace

TlsContext::TlsContext(const std::string& certificatePem, const std::string& keyPem)
    : context_(SSL_CTX_new(TLS_server_method())) {
    ERR_clear_error();
    if (!context_)
        throwTlsError("Cannot set up TLS");
    configure(context_.get());

    const BioPtr certificates = readingBio(certificatePem);
    X509Ptr certificate(PEM_read_bio_X509(certificates.get(), nullptr, refusePassphrase, nullptr));
    if (!certificate || !SSL_CTX_use_certificate(context_.get(), certificate.get()))
        throwTlsError("No usable certificate");
    // Intermediate certificates of a certificate authority may follow the server's own.
    while (X509Ptr intermediate{PEM_read_bio_X509(certificates.get(), nullptr, refusePassphrase, nullptr)}) {
        if (!SSL_CTX_add0_chain_cert(context_.get(), intermediate.get()))
            throwTlsError("Unusable certificate in the chain");
        intermediate.release(); // the context owns it now
    }
    ERR_clear_error(); // the end of the chain reads as an error

    const EvpKeyPtr key = readPrivateKey(keyPem);
    if (!SSL_CTX_use_PrivateKey(context_.get(), key.get()) || !SSL_CTX_check_private_key(context_.get()))
        throwTlsError("The private key does not belong to the certificate");

    fingerprint_ = certificateFingerprint(certificate.get());
    validUntil_ = timeOf(X509_get0_notAfter(certificate.get()));
    selfSigned_ = isSelfSigned(certificate.get());
}

} // namespace sentrovel
