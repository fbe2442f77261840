// The HTTPS port beside the plain one, with real TLS clients (curl, Python's ssl) that
// trust only the installation's certificate.
#include "ServerFixture.h"
#include "TlsWireClient.h"
#include "http/ServerCertificate.h"
#include "support/RunCommand.h"
#include "support/TempFolder.h"
#include "support/WaitFor.h"

#include <fstream>
#include <optional>
#include <regex>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::runCommand;
using test::WireClient;

// Builds the exact bytes the server is expected to send: status line, Connection, a text/html
// type, a Content-Length taken from the body (for example, body "ok" gives "Content-Length: 2"),
// the server name, then any extra header lines and the body. Any `extra` must end each of its
// lines with "\r\n" itself.
std::string reply(const std::string& status, const std::string& connection, const std::string& body,
                  const std::string& extra = "") {
    return "HTTP/1.1 " + status + "\r\nConnection: " + connection +
           "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nServer: Morvena\r\n" + extra + "\r\n" + body;
}

// The expected answer to a HEAD request: the same head a GET would get, with a Content-Length
// counting the body, but none of the body's bytes after it.
std::string headOf(const std::string& status, const std::string& connection, const std::string& body) {
    const std::string whole = reply(status, connection, body);
    // Cutting body.size() bytes off the end leaves the head with its closing blank line.
    return whole.substr(0, whole.size() - body.size());
}

// Fills `size` bytes with (i * step) mod 251, so the content repeats every 251 bytes and never
// lines up with power-of-two buffer or record sizes. A chunk that is lost, doubled or sent out of
// order then breaks the comparison; for example, with step 7, byte 36 is 252 mod 251 = 1.
std::string patterned(std::size_t size, int step) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * step % 251);
    return bytes;
}

// The first bytes of a TLS ClientHello that announces more than ever follows.
const std::string unfinishedHello("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11);

// The first `records` full TLS records of a ClientHello that claims 131 000 bytes, as large as a
// server lets one be, of which a client sends only a part.
std::string hugeHelloRecords(std::size_t records) {
    // Each record is a five-byte header and a 16384-byte payload, so `records` = 3 gives 49167
    // bytes. Only the first payload starts with the four replaced bytes; the rest of every payload
    // is zeros.
    std::string bytes;
    for (std::size_t i = 0; i < records; ++i) {
        std::string payload(16384, '\0');
        if (i == 0)
            payload.replace(0, 4, "\x01\x01\xff\xb8", 4);
        bytes += std::string("\x16\x03\x01\x40\x00", 5) + payload;
    }
    return bytes;
}

// Runs the fixture's plain listener together with an encrypted one on the same server object, so
// sessions, counters and the handler are shared by both ports. Clients run outside the test's
// thread through onClient, and their files live in `folder`.
class HttpsServer : public test::ServerFixture {
protected:
    // The server stops before this fixture's folder goes: its workers read files from there.
    ~HttpsServer() override { server.stop(); }

    // The plain port has to be started first. The encrypted listener is then added on port 0, and
    // its certificate and key are loaded from the fixture's folder, named for localhost and
    // 127.0.0.1.
    void startBoth(HttpServerConfig config = {}) {
        startServer(config);
        const CertificateNames names{"localhost", {}, {"127.0.0.1"}};
        server.listenEncrypted(0, loadServerCertificate(certificate(), folder / "key.pem", names,
                                                        std::chrono::system_clock::now())
                                      .context);
    }
    // Only known after listenEncrypted has bound port 0, so url() and the clients ask for it each
    // time.
    unsigned short tlsPort() const { return server.boundEncryptedPort(); }
    fs::path certificate() const { return folder / "certificate.pem"; }

    // curl verifying the server against the certificate; answers what curl wrote.
    std::string curl(std::vector<std::string> arguments) {
        // The prepended options make curl silent except for errors, stop it after 20 seconds, and
        // make it trust only the certificate in the fixture's folder. The caller's arguments
        // follow them.
        arguments.insert(arguments.begin(),
                         {"curl", "-sS", "--max-time", "20", "--cacert", certificate().string()});
        const test::CommandResult result = onClient([arguments] { return runCommand(arguments); });
        // The failure is recorded but the output is still returned, so the caller's comparison
        // shows what curl did write.
        EXPECT_EQ(result.exitCode, 0) << "curl";
        return result.output;
    }
    std::string url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(tlsPort()) + path;
    }
    // The request's bytes over one connection of Python's ssl module; answers everything the server sent.
    std::string python(const std::string& request, std::vector<std::string> options = {}) {
        // Each call writes its request to its own file, numbered from 1, so a second exchange in
        // one test does not overwrite the first.
        const fs::path file = folder / ("request-" + std::to_string(++requests_));
        test::writeFile(file, request);
        // The script gets the TLS port, the certificate to trust and the request file, in that
        // order; the caller's options go after them.
        std::vector<std::string> command = {
            "python3", std::string(SENTROVEL_SOURCE_DIR) + "/tests/web/server/tls-exchange.py",
            std::to_string(tlsPort()), certificate().string(), file.string()};
        command.insert(command.end(), options.begin(), options.end());
        const test::CommandResult result = onClient([command] { return runCommand(command); });
        EXPECT_EQ(result.exitCode, 0) << "python";
        return result.output;
    }

    // Holds the certificate, key and served files. The destructor's stop() runs before members are
    // destroyed, so workers are gone before the folder is removed.
    test::TempFolder folder;

private:
    int requests_ = 0;
};

// The handler's body reports method, path, which port it came on, the number of header lines and
// the form's length. The header counts are what the assertions below check: /one has only
// Connection (1), /big adds X-A, X-B and X-C (4), and /form adds Content-Length and Content-Type
// (3).
TEST_F(HttpsServer, ServesTheSameRequestsAsThePlainPortOverTls12And13) {
    handler.script = [](HttpRequest& request, HttpResponse& response) {
        if (request.Path == "/missing")
            response.setStatusCode(404);
        response.BodyText =
            request.Method + " " + request.Path + (request.Encrypted ? " encrypted" : " plain") + " " +
            std::to_string(request.HeaderLines.size()) + " " + std::to_string(request.FormText.size());
    };
    startBoth();
    const std::string keep = " HTTP/1.1\r\nConnection: keep-alive\r\n";
    // Longer than a TLS record, so requests end in the middle of one and span several.
    const std::string bigHeaders = "X-A: " + std::string(15000, 'a') + "\r\nX-B: " + std::string(15000, 'b') +
                                   "\r\nX-C: " + std::string(15000, 'c') + "\r\n";
    // 100000 bytes spans several 16384-byte TLS records, so the body arrives in pieces that need
    // not match the ends of the request.
    const std::string form(100000, 'f');
    // All five requests go in one write. The POST's body is followed directly by the next request
    // line, so the server must take exactly Content-Length bytes as the form.
    const std::string pipelined =
        "GET /one" + keep + "\r\n" + "HEAD /two" + keep + "\r\n" + "GET /big" + keep + bigHeaders + "\r\n" +
        "POST /form" + keep +
        "Content-Length: 100000\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n" + form +
        "GET /missing" + keep + "\r\n";
    // The 404 carries "Connection: close" although its request asked to keep the connection, and
    // it is the last reply, so the whole output ends there.
    const std::string expected = reply("200 OK", "keep-alive", "GET /one encrypted 1 0") +
                                 headOf("200 OK", "keep-alive", "HEAD /two encrypted 1 0") +
                                 reply("200 OK", "keep-alive", "GET /big encrypted 4 0") +
                                 reply("200 OK", "keep-alive", "POST /form encrypted 3 100000") +
                                 reply("404 Not Found", "close", "GET /missing encrypted 1 0");
    // The same bytes and the same expected answer are used for both protocol versions, so any
    // difference comes from the TLS layer.
    for (const char* version : {"1.2", "1.3"}) {
        SCOPED_TRACE(version);
        EXPECT_EQ(python(pipelined, {"--tls", version}), expected);
    }
    // Three header lines are the ones curl sends by default: Host, User-Agent and Accept.
    EXPECT_EQ(curl({url("/curl")}), "GET /curl encrypted 3 0");
    // A request with no header lines on the plain port counts 0 headers, reports "plain", and is
    // closed because it did not ask to be kept.
    EXPECT_EQ(exchange("GET /plain HTTP/1.1\r\n\r\n"), reply("200 OK", "close", "GET /plain plain 0 0"));
}

// A kept connection waits with no buffers of its own between requests; what it has received and
// not yet answered (a head half sent) stays with it, and it goes on as before on either port.
TEST_F(HttpsServer, KeptConnectionsGoOnAfterIdlingWithWholePipelinedAndHalfSentRequests) {
    // Echoes the X-Tail header, so a reply shows whether the whole head, including its long last
    // line, reached the handler.
    handler.script = [](HttpRequest& request, HttpResponse& response) {
        response.BodyText = request.Path + " " + request.header("X-Tail");
    };
    startBoth();
    const auto ask = [](const std::string& path, const std::string& tail) {
        return "GET " + path + " HTTP/1.1\r\nConnection: keep-alive\r\nX-Tail: " + tail + "\r\n\r\n";
    };
    const auto answer = [](const std::string& path, const std::string& tail) {
        return reply("200 OK", "keep-alive", path + " " + tail);
    };
    // Its turn is over and it waits, holding a head not yet whole or nothing.
    const auto idle = [this](bool holdingHalfAHead) {
        return test::waitFor([&] {
            // Waits until no connection is being served and the held input is either empty or
            // non-empty, as asked. Checking both conditions makes sure the server has finished its
            // turn before the next send.
            return server.busyConnectionCount() == 0 && (server.heldInputBytes() > 0) == holdingHalfAHead;
        });
    };
    // With a 3000-byte header value, the third request is over 3000 bytes long, so its first 1500
    // bytes are an unfinished head.
    const std::string longTail(3000, 't');
    const std::string third = ask("/three", longTail);
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "https" : "http");
        onClient([&] {
            // The same steps run over a plain socket and over TLS through the WireClient
            // interface.
            const std::unique_ptr<WireClient> client = encrypted
                                                           ? std::make_unique<test::TlsWireClient>(tlsPort())
                                                           : std::make_unique<WireClient>(port());
            client->send(ask("/one", "a"));
            EXPECT_EQ(client->readReply(), answer("/one", "a"));
            EXPECT_TRUE(idle(false));
            // /two is whole and is answered at once. The half head sent after it must stay held
            // while the connection idles, which idle(true) then checks.
            client->send(ask("/two", "b") + third.substr(0, 1500));
            EXPECT_EQ(client->readReply(), answer("/two", "b"));
            EXPECT_TRUE(idle(true));
            // The rest of /three completes the held head, and /four comes in the same write. Both
            // must be answered, in order.
            client->send(third.substr(1500) + ask("/four", "d"));
            EXPECT_EQ(client->readReply(), answer("/three", longTail));
            EXPECT_EQ(client->readReply(), answer("/four", "d"));
            EXPECT_TRUE(idle(false));
            client->send(ask("/five", "e"));
            EXPECT_EQ(client->readReply(), answer("/five", "e"));
            return 0;
        });
    }
}

// Kept connections wait watched for arrivals between requests: requests that come on many of them at
// once, in rounds, and a last one that comes with the client's end, are all answered on either port.
TEST_F(HttpsServer, RequestsComingAtOnceOnManyKeptConnectionsAreAllAnswered) {
    handler.script = [](HttpRequest& request, HttpResponse& response) { response.BodyText = request.Path; };
    startBoth();
    // Sixteen connections over twenty rounds. In each round every request is sent before any reply
    // is read, so they reach the server together.
    constexpr int connectionCount = 16, rounds = 20;
    const auto ask = [](int connection, int round) {
        return "GET /" + std::to_string(connection) + "/" + std::to_string(round) +
               " HTTP/1.1\r\nConnection: keep-alive\r\n\r\n";
    };
    const auto answer = [](int connection, int round) {
        return reply("200 OK", "keep-alive", "/" + std::to_string(connection) + "/" + std::to_string(round));
    };
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "https" : "http");
        onClient([&] {
            std::vector<std::unique_ptr<WireClient>> clients;
            for (int i = 0; i < connectionCount; ++i)
                clients.push_back(encrypted ? std::make_unique<test::TlsWireClient>(tlsPort())
                                            : std::make_unique<WireClient>(port()));
            for (int round = 0; round < rounds; ++round) {
                for (int i = 0; i < connectionCount; ++i)
                    clients[i]->send(ask(i, round));
                for (int i = 0; i < connectionCount; ++i) {
                    const std::string got = clients[i]->readReply();
                    EXPECT_EQ(got, answer(i, round)) << "connection " << i << ", round " << round;
                    // Stops at the first wrong reply rather than reading on, where later reads
                    // could block or fail in a cascade.
                    if (got != answer(i, round))
                        return 0;
                }
            }
            // The last request comes with the client's end of sending. It must still be answered,
            // and only then is the connection closed by the server.
            for (int i = 0; i < connectionCount; ++i) {
                clients[i]->send(ask(i, rounds));
                clients[i]->shutdownSending();
            }
            for (int i = 0; i < connectionCount; ++i) {
                EXPECT_EQ(clients[i]->readReply(), answer(i, rounds)) << "connection " << i;
                EXPECT_TRUE(clients[i]->closedByServer()) << "connection " << i;
            }
            return 0;
        });
    }
}

TEST_F(HttpsServer, TheSessionCookieIsHttpOnlyAndSameSiteLaxOnBothPortsSecureOnlyOverHttps) {
    handler.script = [this](HttpRequest& request, HttpResponse& response) {
        // Every request starts a session, so each reply carries a fresh cookie.
        server.startSession(response, request);
        response.BodyText = "ok";
    };
    startBoth();
    const std::string overHttps = curl({"-D", "-", "-o", "/dev/null", url("/")});
    // The id is 15 letters or digits. Over HTTPS the attributes are path, Secure, HttpOnly and
    // SameSite=Lax, in that order.
    EXPECT_TRUE(std::regex_search(overHttps, std::regex("\r\nSet-Cookie: IDHTTPSESSIONID=[A-Za-z0-9]{15}; "
                                                        "path=/; Secure; HttpOnly; SameSite=Lax\r\n")))
        << overHttps;
    const std::string overHttp = exchange("GET / HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(std::regex_search(overHttp, std::regex("\r\nSet-Cookie: IDHTTPSESSIONID=[A-Za-z0-9]{15}; "
                                                       "path=/; HttpOnly; SameSite=Lax\r\n")))
        << overHttp;
    // One session from each port in the same store, so the count is 2.
    EXPECT_EQ(server.sessions().count(), 2u) << "both ports share the sessions";
}

TEST_F(HttpsServer, ACertificateFromAnAuthorityTellsBrowsersToInsistOnHttps) {
    // An authority of the test's own, and a certificate for the server that it issued. (With the
    // installation's self-signed one, the replies of the tests above carry no such header.)
    const auto openssl = [](std::vector<std::string> arguments) {
        // ASSERT_EQ inside the lambda returns only from the lambda, and reports the openssl
        // subcommand that failed.
        arguments.insert(arguments.begin(), "openssl");
        ASSERT_EQ(runCommand(arguments).exitCode, 0) << arguments[1];
    };
    const std::string authority = (folder / "authority.pem").string(),
                      request = (folder / "server.csr").string();
    test::writeFile(folder / "names.ext", "subjectAltName=IP:127.0.0.1\n");
    // A self-signed P-256 authority, valid for two days, with an unencrypted key.
    openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
             (folder / "authority.key").string(), "-out", authority, "-subj", "/CN=Test authority", "-days",
             "2"});
    // The server's key goes to key.pem, where startBoth loads it from. The request names
    // 127.0.0.1.
    openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
             (folder / "key.pem").string(), "-out", request, "-subj", "/CN=127.0.0.1"});
    openssl({"x509", "-req", "-in", request, "-CA", authority, "-CAkey", (folder / "authority.key").string(),
             "-CAcreateserial", "-out", certificate().string(), "-days", "2", "-extfile",
             (folder / "names.ext").string()});
    handler.script = [](HttpRequest&, HttpResponse& response) { response.BodyText = "ok"; };
    startBoth();
    const std::string overHttps = curl({"--cacert", authority, "-D", "-", "-o", "/dev/null", url("/")});
    // max-age 31536000 is 365 days of 86400 seconds.
    EXPECT_NE(overHttps.find("\r\nStrict-Transport-Security: max-age=31536000\r\n"), std::string::npos)
        << overHttps;
    const std::string overHttp = exchange("GET / HTTP/1.1\r\n\r\n");
    // The plain port never sends the header, even with the same certificate loaded.
    EXPECT_EQ(overHttp.find("Strict-Transport-Security"), std::string::npos) << overHttp;
}

// 16 << 20 is 16777216 bytes per reply. The reversed text has the same size, so all three replies
// together are about 48 MB.
TEST_F(HttpsServer, LargeRepliesGoOutWholeAndInOrderAlsoToAClientThatReadsLate) {
    // Far more than the sockets buffer, so the replies wait parked for the reader.
    const std::string picture = patterned(16 << 20, 7);
    test::writeFile(folder / "big.jpg", picture);
    // The handler keeps its own copy: the clients are other processes, so nothing orders the
    // workers' reads before this test's end for the thread sanitizer.
    handler.script = [this, reversed = std::string(picture.rbegin(), picture.rend())](
                         HttpRequest& request, HttpResponse& response) {
        // /file is served as a stream from disk, and anything else as the in-memory text, so both
        // kinds of body go out on one connection.
        if (request.Path == "/file")
            response.BodyStream = openFileBody(folder / "big.jpg");
        else
            response.BodyText = reversed;
    };
    HttpServerConfig config;
    // Two workers for three large replies, so the replies queue behind one another.
    config.maxWorkers = 2;
    startBoth(config);
    const std::string keep = " HTTP/1.1\r\nConnection: keep-alive\r\n\r\n";
    // The first two requests ask to be kept, and the third does not, so its reply says close and
    // the connection ends there.
    const std::string got = python("GET /file" + keep + "GET /text" + keep + "GET /file HTTP/1.1\r\n\r\n",
                                   {"--read-after", "0.5"});
    const std::string expected =
        reply("200 OK", "keep-alive", picture) +
        reply("200 OK", "keep-alive", std::string(picture.rbegin(), picture.rend())) +
        reply("200 OK", "close", picture);
    // Comparing sizes first gives a readable failure. The content check below uses EXPECT_TRUE so
    // that a mismatch does not print megabytes.
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "the three replies arrive whole and in order";

    // curl keeps its one connection for both.
    const std::string two = curl({"-H", "Connection: keep-alive", "-o", "/dev/null", "-o", "/dev/null", "-w",
                                  "%{size_download} %{num_connects}\n", url("/file"), url("/text")});
    // Each download is 16777216 bytes. num_connects is 1 for the first URL and 0 for the second,
    // which went over the same connection.
    EXPECT_EQ(two, "16777216 1\n16777216 0\n");
}

// The kernel's own count of the TLS connections it encrypted in software; none without kernel TLS.
std::optional<long> kernelTlsSendings() {
    // Reads the file as name and value pairs until TlsTxSw is found. A missing file or a failed
    // read ends the loop with no value.
    std::ifstream statistics("/proc/net/tls_stat");
    std::string name;
    long value = 0;
    while (statistics >> name >> value) {
        if (name == "TlsTxSw")
            return value;
    }
    return std::nullopt;
}

TEST_F(HttpsServer, FilesGoOutThroughKernelTlsWhereTheKernelHasIt) {
    const std::string picture = patterned(4 << 20, 11);
    test::writeFile(folder / "big.jpg", picture);
    // Every path gets the same 4 MB file, sent as a stream from disk.
    handler.script = [&](auto&, HttpResponse& response) {
        response.BodyStream = openFileBody(folder / "big.jpg");
    };
    startBoth();
    const std::optional<long> before = kernelTlsSendings();
    const std::string got = python("GET /big.jpg HTTP/1.1\r\n\r\n");
    const std::optional<long> after = kernelTlsSendings();
    // The content is checked before the skip, so it is verified whether or not the kernel
    // encrypts.
    EXPECT_TRUE(got == reply("200 OK", "close", picture)) << "whole, either way";
    if (!after)
        GTEST_SKIP() << "this kernel has no TLS of its own: files were encrypted by the engine";
    // value_or(0) covers a counter that appears only once the first kernel TLS connection exists.
    EXPECT_GT(*after, before.value_or(0)) << "the connection's sending went to the kernel";
}

TEST_F(HttpsServer, PlainHttpOnTheHttpsPortIsToldWhyAndClosed) {
    int calls = 0;
    // Counts handler calls, to show that the plain request never reached it.
    handler.script = [&calls](auto&, auto&) { ++calls; };
    startBoth();
    const std::string answer = onClient([this] {
        WireClient client(tlsPort());
        // A plain-text request with a query, sent straight to the TLS port without a handshake.
        client.send("GET /index.html?accesskey=abc HTTP/1.1\r\nHost: x\r\n\r\n");
        return client.readUntilClosed();
    });
    const std::string body =
        "<HTML><BODY><B>400 Bad Request</B><P>This port speaks HTTPS only: use an address "
        "that begins with https://</P></BODY></HTML>";
    // The exact match also shows that the reply does not repeat the requested address or its
    // query.
    EXPECT_EQ(answer, reply("400 Bad Request", "close", body));
    EXPECT_EQ(calls, 0);
    // The server drops the connection on its own side too, not only in the client's view.
    EXPECT_TRUE(serveUntil([this] { return server.connectionCount() == 0; }));
}

TEST_F(HttpsServer, StalledAndAbandonedHandshakesHoldNoWorkerAndEndAtTheHeadTimeOut) {
    handler.script = [](auto&, HttpResponse& response) { response.BodyText = "ok"; };
    HttpServerConfig config;
    config.maxWorkers = 2;
    // A 3-second limit for the head, which here also bounds handshakes that never finish.
    config.headerTimeout = 3000ms;
    startBoth(config);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<WireClient>> stalled;
    // Twenty connections stall: even-numbered ones send the start of a hello and nothing more, and
    // odd-numbered ones send nothing at all.
    for (int i = 0; i < 20; ++i) {
        stalled.push_back(std::make_unique<WireClient>(tlsPort()));
        if (i % 2 == 0)
            stalled.back()->send(unfinishedHello); // the rest never comes; the others send nothing
    }
    {
        WireClient leaving(tlsPort()); // stops mid-handshake
        leaving.send(unfinishedHello);
    }
    // Twenty remain because the connection that closed mid-handshake was dropped.
    EXPECT_TRUE(serveUntil([this] { return server.connectionCount() == 20; }))
        << "the one that left is gone, the stalled ones wait";
    // Others are served meanwhile, on both ports: the stalled handshakes hold no worker.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(curl({url("/")}), "ok");
    EXPECT_EQ(exchange("GET / HTTP/1.1\r\n\r\n"), reply("200 OK", "close", "ok"));
    EXPECT_EQ(server.busyConnectionCount(), 0u);
    // Serving the other requests did not need more workers than the two configured.
    EXPECT_LE(server.workerCount(), 2u);
    onClient([&] {
        for (auto& client : stalled) {
            // Each stalled client waits up to ten seconds to be closed. The time is measured from
            // before the first connection, so 2900 ms leaves a little slack below the 3-second
            // limit.
            EXPECT_TRUE(client->closedByServer(10000ms));
            const auto waited = std::chrono::steady_clock::now() - start;
            EXPECT_GE(waited, 2900ms) << "no sooner than the head time-out";
            EXPECT_LT(waited, 10000ms);
        }
        return 0;
    });
    EXPECT_TRUE(serveUntil([this] { return server.connectionCount() == 0; }));
}

// What a handshake under way has read counts against the pending budget, and one handshake may
// not read more than its share.
TEST_F(HttpsServer, AHalfSentHandshakeIsHeldWithinItsShare) {
    startBoth();
    onClient([&] {
        WireClient within(tlsPort());
        // One full record of 16389 bytes, of which the server holds at least the 16384-byte
        // payload while it waits for the rest of the hello.
        within.send(hugeHelloRecords(1));
        EXPECT_TRUE(test::waitFor([&] { return server.heldInputBytes() >= 16384; }))
            << server.heldInputBytes() << " bytes held";
        WireClient beyond(tlsPort());
        // Three records, 49167 bytes, are more than one handshake may hold, so this connection is
        // closed while `within` keeps its bytes.
        beyond.send(hugeHelloRecords(3));
        EXPECT_TRUE(beyond.closedByServer()) << "more than a handshake's share";
        EXPECT_FALSE(within.closedByServer(300ms)) << "within its share it waits for the rest";
        // The total held across both connections stays within the default handshake allowance.
        EXPECT_LE(server.heldInputBytes(), HttpServerConfig().maxHandshakeBytes);
        return 0;
    });
    EXPECT_TRUE(serveUntil([this] { return server.heldInputBytes() == 0 && server.connectionCount() == 0; }));
}

TEST_F(HttpsServer, ACertificateAuthoritysChainGoesOutWithTheCertificate) {
    // A root, an intermediate authority and the server's certificate, made with the openssl tool;
    // the client trusts the root only, so the handshake succeeds only when the server sends the intermediate.
    const auto run = [this](const std::string& line) {
        // Runs each line in the fixture's folder through sh, with stderr joined into the output so
        // a failure shows openssl's message.
        const test::CommandResult result =
            runCommand({"sh", "-c", "cd '" + folder.path().string() + "' && (" + line + ") 2>&1"});
        ASSERT_EQ(result.exitCode, 0) << line << "\n" << result.output;
    };
    const std::string ecKey = "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ";
    run(ecKey + "root.key && " + ecKey + "mid.key && " + ecKey + "leaf.key");
    run("openssl req -x509 -new -key root.key -subj /CN=root -days 2 -out root.pem");
    // The intermediate is marked critical CA:TRUE with keyCertSign. Without these, a client would
    // not accept it as an issuer for the leaf.
    run("printf 'basicConstraints=critical,CA:TRUE\\nkeyUsage=critical,keyCertSign\\n' > ca.ext && "
        "openssl req -new -key mid.key -subj /CN=mid | openssl x509 -req -CA root.pem -CAkey root.key "
        "-CAcreateserial -days 2 -extfile ca.ext -out mid.pem");
    run("printf 'subjectAltName=IP:127.0.0.1\\n' > leaf.ext && openssl req -new -key leaf.key -subj /CN=leaf "
        "| "
        "openssl x509 -req -CA mid.pem -CAkey mid.key -CAcreateserial -days 2 -extfile leaf.ext -out "
        "leaf.pem");
    // The leaf comes first and the intermediate after it, so the file holds the certificate
    // followed by its chain.
    run("cat leaf.pem mid.pem > chain.pem");
    handler.script = [](auto&, HttpResponse& response) { response.BodyText = "ok"; };
    // Only the plain listener comes from the fixture. The encrypted one is added by hand with the
    // chain file and leaf key, and with no names given.
    startServer();
    server.listenEncrypted(0, loadServerCertificate(folder / "chain.pem", folder / "leaf.key", {},
                                                    std::chrono::system_clock::now())
                                  .context);
    const test::CommandResult result = onClient([this] {
        return runCommand({"curl", "-sS", "--cacert", (folder / "root.pem").string(),
                           "https://127.0.0.1:" + std::to_string(tlsPort()) + "/"});
    });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "ok");
}

TEST_F(HttpsServer, OnlyTls12AndNewerAreSpoken) {
    startBoth();
    const auto handshake = [this](const char* version) {
        return onClient([this, version] {
            // The client's own floor is lowered, so a refusal can only come from the server.
            return runCommand({"sh", "-c",
                               "openssl s_client -connect 127.0.0.1:" + std::to_string(tlsPort()) + " " +
                                   version + " -cipher DEFAULT@SECLEVEL=0 </dev/null 2>&1"});
        });
    };
    for (const char* version : {"-tls1", "-tls1_1"}) {
        SCOPED_TRACE(version);
        const test::CommandResult refused = handshake(version);
        EXPECT_NE(refused.exitCode, 0);
        // The server answers the old versions with a protocol-version alert, which is what shows
        // the refusal is the server's.
        EXPECT_NE(refused.output.find("alert protocol version"), std::string::npos) << refused.output;
    }
    const test::CommandResult accepted = handshake("-tls1_2");
    EXPECT_EQ(accepted.exitCode, 0) << accepted.output;
    // s_client prints two spaces after "Protocol" on its summary line.
    EXPECT_NE(accepted.output.find("Protocol  : TLSv1.2"), std::string::npos) << accepted.output;
}

} // namespace
} // namespace sentrovel
