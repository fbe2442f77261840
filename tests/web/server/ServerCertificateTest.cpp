/*
 * Checks loadServerCertificate, which loads the HTTPS certificate and private key from two PEM
 * files and makes whatever of them is missing. Each test gets a fresh temporary folder whose https
 * subfolder does not exist yet. Results are compared with what the openssl command-line tool
 * reports. Unusable files must raise TlsError naming the file and the problem, and must leave both
 * files as they were.
 */
#include "http/ServerCertificate.h"

#include "support/RunCommand.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::runCommand;
using test::writeFile;

const CertificateNames names{"viewer-host", {"localhost", "not a name,DNS:evil"}, {"127.0.0.1", "Error"}};

// Keeps only the permission bits, so the result compares directly with values such as 0600.
mode_t modeOf(const fs::path& file) {
    struct stat status {};
    ::stat(file.c_str(), &status);
    return status.st_mode & 0777;
}

// A failing openssl run fails the test but still returns whatever it printed.
std::string openssl(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"openssl"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const test::CommandResult result = runCommand(command);
    EXPECT_EQ(result.exitCode, 0) << "openssl " << arguments.front();
    return result.output;
}

class ServerCertificateFiles : public ::testing::Test {
protected:
    ServerCertificate load(std::chrono::system_clock::time_point now = std::chrono::system_clock::now()) {
        return loadServerCertificate(certificate, key, names, now);
    }

    test::TempFolder folder;
    const fs::path certificate = folder / "https/Certificate.pem";
    const fs::path key = folder / "https/CertificateKey.pem";
};

TEST_F(ServerCertificateFiles, AreMadeOnceWithAKeyOnlyItsOwnerReads) {
    const auto now = std::chrono::system_clock::now();
    const ServerCertificate made = load(now);
    EXPECT_TRUE(made.made);
    EXPECT_EQ(modeOf(key), 0600u);
    EXPECT_EQ(modeOf(certificate), 0644u);
    // Validity ends 825 days after the time given, counted from its whole second.
    EXPECT_EQ(made.context->validUntil() - std::chrono::floor<std::chrono::seconds>(now),
              std::chrono::hours(825 * 24));

    // What the viewer is told to compare is what the standard tool shows.
    EXPECT_EQ(openssl({"x509", "-in", certificate, "-noout", "-fingerprint", "-sha256"}),
              "sha256 Fingerprint=" + made.context->fingerprint() + "\n");
    // The text must show the subject, a non-CA certificate for server use, exactly the three valid
    // alternative names and an ECDSA signature with SHA-256.
    const std::string text = openssl({"x509", "-in", certificate, "-noout", "-text"});
    for (const char* part :
         {"Subject: O = Sentrovel, CN = viewer-host", "CA:FALSE", "TLS Web Server Authentication",
          "DNS:viewer-host, DNS:localhost, IP Address:127.0.0.1\n", "ecdsa-with-SHA256"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;

    const std::string keyBefore = readFile(key), certificateBefore = readFile(certificate);
    // A second load finds both files, makes nothing and leaves their bytes alone.
    const ServerCertificate again = load();
    EXPECT_FALSE(again.made);
    EXPECT_EQ(again.context->fingerprint(), made.context->fingerprint());
    EXPECT_EQ(readFile(key), keyBefore);
    EXPECT_EQ(readFile(certificate), certificateBefore);
}

TEST_F(ServerCertificateFiles, AreMadeForTheKeyAlreadyThereWhichStaysAsItIs) {
    fs::create_directories(key.parent_path());
    // An RSA key put there first must be kept as it is, with the new certificate made for it.
    openssl({"genpkey", "-quiet", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", key});
    const std::string keyBefore = readFile(key);
    EXPECT_TRUE(load().made);
    EXPECT_EQ(readFile(key), keyBefore);
    EXPECT_EQ(openssl({"x509", "-in", certificate, "-noout", "-pubkey"}),
              openssl({"pkey", "-in", key, "-pubout"}));
}

TEST_F(ServerCertificateFiles, UnusableFilesAreNamedWithTheirFaultAndLeftAsTheyAre) {
    struct Row {
        const char* name;
        std::function<void(const fs::path& certificate, const fs::path& key)> prepare;
        std::string fault;
    };
    const auto otherKey = [](const fs::path&, const fs::path& key) {
        openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", key});
    };
    const Row rows[] = {
        {"certificate without its key", [](const fs::path&, const fs::path& key) { fs::remove(key); },
         "CertificateKey.pem: missing"},
        {"certificate that is no certificate",
         [](const fs::path& certificate, const fs::path&) { writeFile(certificate, "not a certificate\n"); },
         "No usable certificate"},
        {"key that is no key", [](const fs::path&, const fs::path& key) { writeFile(key, "-----BEGIN"); },
         "No usable private key"},
        {"key of another certificate", otherKey, "does not belong to the certificate"},
        {"key that needs a passphrase",
         [](const fs::path&, const fs::path& key) {
             openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-aes256",
                      "-pass", "pass:secret", "-out", key});
         },
         "passphrase"},
        {"certificate that is a FIFO, never waited on",
         [](const fs::path& certificate, const fs::path&) {
             // The certificate is swapped for a FIFO, which must be refused as not a regular file
             // instead of blocking the load.
             fs::remove(certificate);
             ::mkfifo(certificate.c_str(), 0644);
         },
         "not a regular file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(certificate.parent_path());
        // Each row starts from a freshly made pair, so only what prepare changes is unusable.
        load();
        row.prepare(certificate, key);
        // A FIFO is not read here, so for it both the before and after contents count as empty.
        const std::string certificateBefore = fs::is_regular_file(certificate) ? readFile(certificate) : "";
        const std::string keyBefore = fs::exists(key) ? readFile(key) : "";
        try {
            load();
            ADD_FAILURE() << "loaded";
        } catch (const TlsError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(row.fault), std::string::npos) << message;
            EXPECT_NE(message.find(folder.path().string()), std::string::npos)
                << "names the file: " << message;
        }
        EXPECT_EQ(fs::is_regular_file(certificate) ? readFile(certificate) : "", certificateBefore);
        EXPECT_EQ(fs::exists(key) ? readFile(key) : "", keyBefore);
    }
}

} // namespace
} // namespace sentrovel
