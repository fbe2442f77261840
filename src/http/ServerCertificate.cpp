/*
 * Loads a server's certificate and key from files into a shared TlsContext, making a self-signed
 * certificate first when nothing exists at the certificate path. A new certificate uses the key
 * already at the key path, or else a new key that is written readable by its owner only.
 * writeNewFile writes to a temporary name and hard-links it into place, so an existing file is
 * never overwritten. Whether made or not, both files are then read back, the key's world-read bit
 * is recorded, and failures are rethrown naming the files involved.
 */
#include "ServerCertificate.h"

#include "base/RegularFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sentrovel {

namespace fs = std::filesystem;

namespace {

constexpr mode_t ownerOnly = 0600;
constexpr mode_t readableByAll = 0644;

// A missing file gets a message of its own; NotRegular and Failed fall through to the problem text
// that RegularFile reports.
std::string read(const fs::path& file) {
    RegularFile read = RegularFile::read(file);
    switch (read.status) {
    case RegularFile::Status::Read:
        return std::move(read.text);
    case RegularFile::Status::Missing:
        throw TlsError(file.string() + ": missing");
    case RegularFile::Status::NotRegular:
    case RegularFile::Status::Failed:
        break;
    }
    throw TlsError(file.string() + ": " + read.problem);
}

// Writes `text` as a new file, whole or not at all: beside it first, then linked under its
// name, which fails should the name have been taken meanwhile.
void writeNewFile(const fs::path& file, const std::string& text, mode_t mode) {
    std::error_code ignored;
    if (file.has_parent_path())
        fs::create_directories(file.parent_path(), ignored);
    // mkostemp replaces the six X's with a unique suffix and creates the file for its owner only.
    std::string temporary = file.string() + ".XXXXXX";
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC); // readable by its owner only
    if (descriptor < 0)
        throw TlsError(file.string() + ": cannot be written: " + std::strerror(errno));
    // errno is saved at once, because close, link and unlink may change it before it is reported.
    const bool written = ::fchmod(descriptor, mode) == 0 && writeWholeAndSync(descriptor, text);
    const int writeError = errno;
    ::close(descriptor);
    // link fails with EEXIST when the name exists, so nothing is replaced; the temporary name is
    // removed either way, so on success only the linked name remains.
    const bool linked = written && ::link(temporary.c_str(), file.c_str()) == 0;
    const int linkError = errno;
    ::unlink(temporary.c_str());
    if (!linked)
        throw TlsError(file.string() +
                       ": cannot be written: " + std::strerror(written ? linkError : writeError));
}

// The key file's key, or a new one written there when the file does not exist.
std::string keyForNewCertificate(const fs::path& keyFile) {
    std::error_code error;
    // Anything other than not_found is read, including a dangling symbolic link, so a new key is
    // never written through one.
    if (fs::symlink_status(keyFile, error).type() != fs::file_type::not_found)
        return read(keyFile);
    std::string key = newPrivateKeyPem();
    writeNewFile(keyFile, key, ownerOnly);
    return key;
}

} // namespace

ServerCertificate loadServerCertificate(const fs::path& certificateFile, const fs::path& keyFile,
                                        const CertificateNames& names,
                                        std::chrono::system_clock::time_point now) {
    ServerCertificate result;
    std::error_code error;
    // A certificate is made only when nothing at all is at its path; an existing key file is
    // reused as it is.
    if (fs::symlink_status(certificateFile, error).type() == fs::file_type::not_found) {
        const std::string key = keyForNewCertificate(keyFile);
        std::string certificate;
        try {
            certificate = selfSignedCertificatePem(key, names, now);
        } catch (const TlsError& failure) {
            // The key text is what the certificate is made from, so a key that cannot be used is
            // reported against the key file.
            throw TlsError(keyFile.string() + ": " + failure.what());
        }
        writeNewFile(certificateFile, certificate, readableByAll);
        result.made = true;
    }
    // The files are read back even when just written, so a made certificate is loaded exactly as
    // an existing one would be.
    const std::string certificate = read(certificateFile);
    const std::string key = read(keyFile);
    struct stat keyStatus {};
    // stat follows links; if stat fails, the flag stays false.
    result.keyReadableByAll = ::stat(keyFile.c_str(), &keyStatus) == 0 && (keyStatus.st_mode & S_IROTH) != 0;
    try {
        result.context = std::make_shared<const TlsContext>(certificate, key);
    } catch (const TlsError& failure) {
        throw TlsError(certificateFile.string() + ", " + keyFile.string() + ": " + failure.what());
    }
    return result;
}

} // namespace sentrovel
