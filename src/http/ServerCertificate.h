#pragma once

#include "SelfSignedCertificate.h"
#include "TlsContext.h"

#include <chrono>
#include <filesystem>
#include <memory>

namespace sentrovel {

// The encrypted port's certificate and key, as their files hold them.
struct ServerCertificate {
    std::shared_ptr<const TlsContext> context;
    // Made at this call: self-signed, for the installation.
    bool made = false;
    // Every user of the computer may read the private key: it is used all the same.
    bool keyReadableByAll = false;
};

// Reads the certificate and key files. When there is no certificate file, it first makes a
// self-signed certificate for `names`: for the key in the key file, or, when there is none
// either, for a new key written readable by its owner only. A key file is never replaced.
// Throws TlsError naming the file and what is wrong with it.
ServerCertificate loadServerCertificate(const std::filesystem::path& certificateFile,
                                        const std::filesystem::path& keyFile, const CertificateNames& names,
                                        std::chrono::system_clock::time_point now);

} // namespace sentrovel
