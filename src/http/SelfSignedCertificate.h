#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace sentrovel {

// The names a certificate is made for: the host's name (its subject) and further host
// names and IP addresses. Names that are no host name or address are left out.
struct CertificateNames {
    std::string hostName;
    std::vector<std::string> dnsNames;
    std::vector<std::string> ipAddresses;
};

// A new private key (ECDSA on P-256, which every browser takes and which signs handshakes
// fast), as PEM.
std::string newPrivateKeyPem();

// A certificate for `keyPem`, signed by that key, for the names given: valid from a day
// before `now` for 825 days (the longest some phones accept), an end certificate only
// (browsers refuse a certificate authority's as a server's). Throws TlsError.
std::string selfSignedCertificatePem(const std::string& keyPem, const CertificateNames& names,
                                     std::chrono::system_clock::time_point now);

} // namespace sentrovel
