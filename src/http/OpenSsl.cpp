#include "OpenSsl.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>

namespace sentrovel {

namespace {
// OpenSSL frees its shared state at exit unless told otherwise, under any connection worker that
// still runs then (one that outlived the web server's stop); the end of the process frees it anyway.
// Before main, so before any other use of OpenSSL (libcurl's included), when alone it takes effect.
[[maybe_unused]] const bool openSslKeptUntilExit = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

// `what`, then the reasons OpenSSL gave on this thread (its error queue, emptied).
std::string withOpenSslReasons(std::string what) {
    char reason[256];
    const char* separator = ": ";
    while (const unsigned long error = ERR_get_error()) {
        ERR_error_string_n(error, reason, sizeof reason);
        what.append(separator).append(reason);
        separator = "; ";
    }
    return what;
}

} // namespace

void throwTlsError(std::string what) {
    throw TlsError(withOpenSslReasons(std::move(what)));
}

int refusePassphrase(char*, int, int, void*) {
    return 0;
}

EvpKeyPtr readPrivateKey(std::string_view pem) {
    const BioPtr text = readingBio(pem);
    EvpKeyPtr key(PEM_read_bio_PrivateKey(text.get(), nullptr, refusePassphrase, nullptr));
    if (!key)
        throwTlsError("No usable private key (a key protected by a passphrase cannot be used)");
    return key;
}

BioPtr readingBio(std::string_view text) {
    BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!bio)
        throwTlsError("Out of memory");
    return bio;
}

std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

} // namespace sentrovel
