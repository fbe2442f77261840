// The real program's HTTPS port beside its plain one, reached with curl trusting only the
// certificate the installation made for itself.
#include "base/ListeningSocket.h"
#include "support/RunCommand.h"
#include "support/SimProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::accepts;
using test::EngineProcess;
using test::freePort;
using test::readFile;
using test::Reply;
using test::runCommand;
using test::targetOf;
using test::waitFor;
using test::writeFile;

// Snapshot contents; newest goes into the file whose name sorts later.
const std::string newest = "newest snapshot", older = "older snapshot";

class HttpsProcess : public ::testing::Test {
protected:
    // Makes the files each test reads: the identity, two snapshots whose names sort older then
    // newer, and a live picture under Captures/Web.
    HttpsProcess() {
        fs::create_directories(folder / "runtime");
        writeFile(data() / "Installation.ini", "[Installation]\nInstallationId=TLS-1\nCustomerId=C1\n"
                                               "CustomerKey=K1\nWebUser=viewer\nWebPassword=pw\nHostId=H1\n");
        writeFile(data() / "Captures/Snaps/snapshot_1_20261212_100000.jpg", older);
        writeFile(data() / "Captures/Snaps/snapshot_1_20261212_110000.jpg", newest);
        writeFile(data() / "Captures/Web/snapshot_1_now.jpg", "live picture");
    }
    fs::path data() const { return folder / "xdg/Morvena"; }
    fs::path certificate() const { return data() / "Certificate.pem"; }
    fs::path key() const { return data() / "CertificateKey.pem"; }
    std::string log() const { return readFile(data() / "Logs/Log-Engine.txt"); }
    bool logged(const std::string& text) const {
        return waitFor([&] { return log().find(text) != std::string::npos; });
    }

    // Writes a fresh Engine.ini each time, with HTTPS on at tlsPort, httpLines under [HTTP] and
    // httpsLines under [HTTPS], then restarts the engine. It returns once the plain port accepts
    // and the HTTP banner is logged, without waiting for HTTPS, so tests of a failing HTTPS start
    // can use it too.
    void launch(const std::string& httpLines = "", const std::string& httpsLines = "") {
        writeFile(data() / "Engine.ini",
                  "[General]\nLanguage=1033\n[HTTP]\nHTTPServerPort=" + std::to_string(plainPort) + "\n" +
                      httpLines + "[HTTPS]\nHTTPSActive=1\nHTTPSPort=" + std::to_string(tlsPort) + "\n" +
                      httpsLines + "[IPCheck]\nIPServer=" + sim.url() + "\n");
        // Drops any earlier engine before its Logs folder is removed and the new one is made.
        engine.reset();
        fs::remove_all(data() / "Logs"); // each start's lines alone
        engine = std::make_unique<EngineProcess>(EngineProcess::Options{
            SENTROVEL_BINARY, folder / "xdg", folder / "runtime", {"--message-poll-ms", "100"}, {}});
        ASSERT_TRUE(waitFor([this] { return accepts(plainPort); })) << "the plain port";
        ASSERT_TRUE(logged("LOG: HTTP server started")) << log();
    }
    // Adds a wait for the HTTPS banner naming tlsPort.
    void launchServingBoth(const std::string& httpLines = "") {
        launch(httpLines);
        ASSERT_TRUE(logged("LOG: HTTPS server started: listening on port " + std::to_string(tlsPort)))
            << log();
    }

    // One request with curl over HTTPS, the installation's certificate its only trusted one.
    Reply https(const std::string& target, std::vector<std::string> extra = {}) {
        // -sS hides progress output but keeps error messages, and -D - writes the response headers
        // to standard output ahead of the body, so parseReply gets both in one stream. The extra
        // arguments are placed before the URL.
        std::vector<std::string> command = {
            "curl", "-sS", "--max-time", "20", "--cacert", certificate().string(), "-D", "-"};
        command.insert(command.end(), extra.begin(), extra.end());
        command.push_back("https://127.0.0.1:" + std::to_string(tlsPort) + target);
        const test::CommandResult result = runCommand(command);
        // A curl failure is recorded, but its output is still parsed and returned.
        EXPECT_EQ(result.exitCode, 0) << "curl " << target;
        return test::parseReply(result.output);
    }

    test::TempFolder folder;
    // Members are built in declaration order: folder first, then both ports, so sim can use folder
    // and plainPort in its own initializer.
    unsigned short plainPort = freePort();
    unsigned short tlsPort = freePort();
    test::SimProcess sim{folder / "sim", {"--engine-port", std::to_string(plainPort)}};
    std::unique_ptr<EngineProcess> engine;
};

TEST_F(HttpsProcess, TheCentralServersLinkWorksOverHttpsWithTheCertificateMadeForTheInstallation) {
    launchServingBoth();
    struct stat keyStatus {};
    ASSERT_EQ(::stat(key().c_str(), &keyStatus), 0);
    // Only the owner may read and write the key file.
    EXPECT_EQ(keyStatus.st_mode & 0777, 0600u);
    EXPECT_TRUE(logged("LOG: HTTPS certificate made for this installation: " + certificate().string()));
    const std::string fingerprint =
        runCommand({"openssl", "x509", "-in", certificate().string(), "-noout", "-fingerprint", "-sha256"})
            .output;
    ASSERT_TRUE(fingerprint.starts_with("sha256 Fingerprint=")) << fingerprint;
    // openssl prints 'sha256 Fingerprint=' (19 characters), then 32 bytes as colon-separated hex
    // pairs, which is 32 × 2 + 31 = 95 characters. substr(19, 95) therefore drops both the prefix
    // and the trailing newline.
    const std::string logLine = "LOG: HTTPS certificate SHA-256 fingerprint: " + fingerprint.substr(19, 95);
    EXPECT_TRUE(logged(logLine)) << log();

    const std::string link = sim.engineLinkAfterCheckIn();
    ASSERT_FALSE(link.empty());
    const Reply index = https(targetOf(link));
    ASSERT_EQ(index.status, 200) << index.body;
    EXPECT_TRUE(index.has("<title>Direct video surveillance</title>"));
    const std::string cookie = index.header("Set-Cookie");
    // Fifteen letters and digits, with Secure added on the HTTPS port.
    EXPECT_TRUE(std::regex_match(
        cookie, std::regex("IDHTTPSESSIONID=[A-Za-z0-9]{15}; path=/; Secure; HttpOnly; SameSite=Lax")))
        << cookie;
    // Sent with each snapshot step below. The first prevsnap from the live picture gives the
    // newest snapshot and the second gives the older one, so the session keeps its place between
    // requests.
    const std::string session = "Cookie: IDHTTPSESSIONID=" + index.sessionCookie();

    // Snapshot steps of the same session, back from the live picture.
    EXPECT_EQ(https("/snap.jpg?index=1&command=prevsnap", {"-H", session}).body, newest);
    EXPECT_EQ(https("/snap.jpg?index=1&command=prevsnap", {"-H", session}).body, older);
    EXPECT_TRUE(https("/request.html", {"-H", session}).has("History"));

    // The plain port's cookie is kept from scripts and other sites' requests too, but cannot be Secure.
    const Reply plain = test::httpGet(plainPort, targetOf(link));
    EXPECT_TRUE(
        std::regex_match(plain.header("Set-Cookie"),
                         std::regex("IDHTTPSESSIONID=[A-Za-z0-9]{15}; path=/; HttpOnly; SameSite=Lax")))
        << plain.header("Set-Cookie");

    // The next start presents the same certificate.
    const std::string certificateText = readFile(certificate()), keyText = readFile(key());
    engine->signal(SIGTERM);
    ASSERT_TRUE(engine->waitForExit(20s).has_value());
    // On the second start, no 'certificate made' line and unchanged certificate and key files show
    // the saved pair is reused. curl still verifies against the saved certificate.
    launchServingBoth();
    EXPECT_TRUE(logged(logLine));
    EXPECT_EQ(log().find("HTTPS certificate made"), std::string::npos);
    EXPECT_EQ(readFile(certificate()), certificateText);
    EXPECT_EQ(readFile(key()), keyText);
    EXPECT_EQ(https("/index.html").status, 200) << "verified against the same certificate";
}

TEST_F(HttpsProcess, DoubleAuthenticationAsksForTheAccountOverHttpsToo) {
    launchServingBoth("AuthMode=1\n");
    const Reply challenge = https("/index.html");
    EXPECT_EQ(challenge.status, 401);
    EXPECT_EQ(challenge.header("WWW-Authenticate"), "Basic realm=\"Morvena\"");
    EXPECT_EQ(https("/index.html", {"-u", "viewer:wrong"}).status, 401);
    const Reply index = https("/?user=viewer", {"-u", "viewer:pw"});
    EXPECT_EQ(index.status, 200);
    EXPECT_TRUE(index.has("<strong>viewer</strong>"));
}

TEST_F(HttpsProcess, AnUnusableCertificateOrPortLeavesThePlainPortServing) {
    struct Row {
        const char* name;
        std::function<void()> prepare;
        std::string error;
    };
    // Declared outside the rows, so the port stays held from the third row's prepare through its
    // launch and checks.
    FileDescriptor holder;
    // The rows run in order and build on each other. The first leaves a key and a broken
    // certificate. The second replaces the certificate with one whose key is elsewhere and removes
    // the key. The third removes the certificate and holds the port.
    const Row rows[] = {
        {"a certificate that is no certificate",
         [this] {
             ASSERT_EQ(runCommand({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt",
                                   "ec_paramgen_curve:P-256", "-out", key().string()})
                           .exitCode,
                       0);
             writeFile(certificate(), "-----BEGIN CERTIFICATE-----\nbroken\n-----END CERTIFICATE-----\n");
         },
         certificate().string() + ", " + key().string() + ": No usable certificate"},
        {"a certificate whose key is missing",
         [this] {
             ASSERT_EQ(
                 runCommand({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                             "ec_paramgen_curve:P-256", "-nodes", "-subj", "/CN=elsewhere", "-days", "2",
                             "-keyout", (folder / "elsewhere.key").string(), "-out", certificate().string()})
                     .exitCode,
                 0);
             fs::remove(key());
         },
         key().string() + ": missing"},
        {"a port another program holds",
         [&] {
             fs::remove(certificate());
             holder = listenOnAllAddresses(tlsPort, 1);
         },
         "port " + std::to_string(tlsPort) + " may be in use"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.prepare();
        // Empty when no certificate exists, which skips the unchanged-file check for the third
        // row.
        const std::string certificateBefore = fs::exists(certificate()) ? readFile(certificate()) : "";
        launch();
        EXPECT_TRUE(logged("ERR: Error when activating HTTPS: " + row.error)) << log();
        EXPECT_EQ(test::httpGet(plainPort, "/index.html").status, 200) << "the plain port serves";
        // While the holder listens, the port accepts connections anyway, so the closed-port check
        // is made only for the first two rows.
        if (!holder.valid()) {
            EXPECT_FALSE(accepts(tlsPort));
        }
        if (!certificateBefore.empty()) {
            EXPECT_EQ(readFile(certificate()), certificateBefore) << "left as it was";
        }
        // Each row ends its engine before the next row's prepare changes the files.
        engine->signal(SIGTERM);
        ASSERT_TRUE(engine->waitForExit(20s).has_value());
    }
}

} // namespace
} // namespace sentrovel
