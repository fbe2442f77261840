/*
 * Makes a P-256 private key as PEM and builds a version 3 X.509 certificate for a given key,
 * signed by that same key and returned as PEM. selfSignedCertificatePem fills the certificate in a
 * fixed order: public key and version, a random serial, the validity window, and the subject,
 * which is also set as the issuer. It then adds the extensions through an X509V3 context that
 * names the certificate as both issuer and subject, and signs last with SHA-256, so the signature
 * covers everything set before. The alternative names are host names and IP addresses that pass a
 * check, each listed once; any failing step throws through throwTlsError.
 */
#include "SelfSignedCertificate.h"

#include "OpenSsl.h"
#include "base/LocalAddress.h"

#include <algorithm>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace sentrovel {

namespace {

// 825 days, as 24 * 825 = 19800 hours.
constexpr auto validity = std::chrono::hours(24 * 825);
// notBefore is moved back a day, so a client whose clock runs up to a day behind still accepts the
// certificate.
constexpr auto clockSkew = std::chrono::hours(24);

// Accepts 1 to 253 characters of ASCII letters, digits, '-' and '.', 253 being the longest a whole
// DNS name may be; anything else, such as an underscore or a non-ASCII letter, makes the name
// fail.
bool isHostName(const std::string& name) {
    return !name.empty() && name.size() <= 253 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '.';
    });
}

// "DNS:a,DNS:b,IP:1.2.3.4", each name once.
std::string alternativeNames(const CertificateNames& names) {
    std::vector<std::string> entries;
    // Exact, case-sensitive comparison: hostName "box" with dnsNames {"box", "BOX"} gives
    // "DNS:box,DNS:BOX".
    const auto add = [&entries](std::string entry) {
        if (std::find(entries.begin(), entries.end(), entry) == entries.end())
            entries.push_back(std::move(entry));
    };
    // The host name goes first, so it leads the list; names that fail the check are dropped
    // without a word.
    if (isHostName(names.hostName))
        add("DNS:" + names.hostName);
    for (const std::string& name : names.dnsNames) {
        if (isHostName(name))
            add("DNS:" + name);
    }
    for (const std::string& address : names.ipAddresses) {
        if (isIpAddressText(address))
            add("IP:" + address);
    }
    // Joined with commas, the form X509V3_EXT_conf_nid takes; empty when no name passed its check.
    std::string text;
    for (const std::string& entry : entries)
        text += (text.empty() ? "" : ",") + entry;
    return text;
}

void addExtension(X509* certificate, X509V3_CTX& context, int nid, const std::string& value) {
    // X509_add_ext stores a copy, so the built extension is freed whether or not adding it worked.
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    const bool added = extension && X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
    if (!added)
        throwTlsError("Cannot make the certificate's extension " + value);
}

// 16 random bytes, positive: two certificates of one issuer must never share a serial number.
void setRandomSerial(X509* certificate) {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throwTlsError("No random numbers");
    // Clearing the top bit keeps the DER integer positive, leaving 127 random bits; a first byte
    // 0xC3 becomes 0x43.
    bytes[0] &= 0x7f;
    const OpenSslPtr<BIGNUM, BN_free> number(BN_bin2bn(bytes, sizeof bytes, nullptr));
    // Writes into the serial number field that the certificate already holds.
    if (!number || !BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(certificate)))
        throwTlsError("Cannot make the certificate's serial number");
}

void setValidity(X509* certificate, std::chrono::system_clock::time_point now) {
    // from = now - 24 h and until = now + 19800 h, a span of 826 days in all.
    const std::time_t from = std::chrono::system_clock::to_time_t(now - clockSkew);
    const std::time_t until = std::chrono::system_clock::to_time_t(now + validity);
    if (!ASN1_TIME_set(X509_getm_notBefore(certificate), from) ||
        !ASN1_TIME_set(X509_getm_notAfter(certificate), until))
        throwTlsError("Cannot set the certificate's validity");
}

void setSubject(X509* certificate, const CertificateNames& names) {
    X509_NAME* subject = X509_get_subject_name(certificate);
    // Falls back to "localhost" when hostName fails the check, for example when it is empty.
    const std::string commonName = isHostName(names.hostName) ? names.hostName : "localhost";
    const auto add = [subject](const char* field, const std::string& value) {
        return X509_NAME_add_entry_by_txt(subject, field, MBSTRING_ASC,
                                          reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0);
    };
    // Issuer = subject makes the certificate self-issued; the chain of || stops at the first step
    // that fails.
    if (!add("O", "Sentrovel") || !add("CN", commonName) || !X509_set_issuer_name(certificate, subject))
        throwTlsError("Cannot name the certificate");
}

} // namespace

std::string newPrivateKeyPem() {
    const EvpKeyPtr key(EVP_EC_gen("P-256"));
    const BioPtr out(BIO_new(BIO_s_mem()));
    // No cipher is given, so the key is written as unencrypted PEM.
    if (!key || !out ||
        !PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr))
        throwTlsError("Cannot make a private key");
    return bioText(out.get());
}

std::string selfSignedCertificatePem(const std::string& keyPem, const CertificateNames& names,
                                     std::chrono::system_clock::time_point now) {
    const EvpKeyPtr key = readPrivateKey(keyPem);
    const X509Ptr certificate(X509_new());
    if (!certificate || !X509_set_version(certificate.get(), X509_VERSION_3) ||
        !X509_set_pubkey(certificate.get(), key.get()))
        throwTlsError("Cannot make a certificate");
    setRandomSerial(certificate.get());
    setValidity(certificate.get(), now);
    setSubject(certificate.get(), names);

    X509V3_CTX context;
    // The subject key identifier "hash" is taken from the certificate's public key, so
    // X509_set_pubkey must come before this.
    X509V3_set_ctx(&context, certificate.get(), certificate.get(), nullptr, nullptr, 0);
    // An end certificate whose key may only sign, used for server authentication.
    addExtension(certificate.get(), context, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(certificate.get(), context, NID_key_usage, "critical,digitalSignature");
    addExtension(certificate.get(), context, NID_ext_key_usage, "serverAuth");
    addExtension(certificate.get(), context, NID_subject_key_identifier, "hash");
    const std::string alternatives = alternativeNames(names);
    // When no name passed its check, the certificate has no subjectAltName extension at all.
    if (!alternatives.empty())
        addExtension(certificate.get(), context, NID_subject_alt_name, alternatives);

    const BioPtr out(BIO_new(BIO_s_mem()));
    // Signing comes after every field and extension, since any change made later would not match
    // the signature.
    if (!X509_sign(certificate.get(), key.get(), EVP_sha256()) || !out ||
        !PEM_write_bio_X509(out.get(), certificate.get()))
        throwTlsError("Cannot sign the certificate");
    return bioText(out.get());
}

} // namespace sentrovel
