/*
 * Runs a real server over sockets and checks its replies byte for byte. The tests cover the layout
 * of the reply head, errors and challenges, keep-alive and HEAD, and requests dropped with no
 * reply. They also cover how request fields are parsed, streamed files, bounds on bodies,
 * time-outs and connections, and the budget for pending bytes. Further tests check back-pressure
 * against clients that do not read, the order in which connections are accepted, and start and
 * stop. Most tests set a script on the fixture's handler, start the server and compare what
 * exchange or a WireClient gets back.
 */
#include "HtmlFolderHandler.h"
#include "ServerFixture.h"
#include "support/TempFolder.h"
#include "support/WaitFor.h"

#include <memory>
#include <thread>
#include <vector>

namespace sentrovel {
namespace {

using namespace std::chrono_literals;
using test::WireClient;

// Builds the head the server writes when the handler leaves the content type alone (text/html),
// with headers in this fixed order and any extra lines after Server, before the blank line;
// head("200 OK", "close", 5) yields a head saying Content-Length: 5.
std::string head(const std::string& status, const std::string& connection, std::size_t length,
                 const std::string& extra = "") {
    return "HTTP/1.1 " + status + "\r\nConnection: " + connection +
           "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(length) +
           "\r\nServer: Morvena\r\n" + extra + "\r\n";
}

class HttpServerWire : public test::ServerFixture {};

TEST_F(HttpServerWire, RepliesByteForByte) {
    struct Row {
        const char* name;
        std::function<void(HttpRequest&, HttpResponse&)> script;
        std::string expected;
    };
    const std::string challenge = "<HTML><BODY><B>401 Unauthorized</B></BODY></HTML>";
    // The challenge row passes 49 to head as the length, so this ties the number to the text.
    ASSERT_EQ(challenge.size(), 49u);
    const Row rows[] = {
        {"handler sets nothing", nullptr, head("200 OK", "close", 0)},
        {"error message becomes a 500", [](auto&, auto&) -> void { throw std::runtime_error("boom"); },
         head("500 Internal Server Error", "close", 4) + "boom"},
        {"500 keeps what the handler set",
         [](auto&, HttpResponse& response) -> void {
             response.ContentType = "text/plain";
             response.ResponseCookies.push_back({"k", "v", ""});
             // Throwing after setting fields shows that the 500 keeps the content type and the
             // cookie but replaces the body with the message; a cookie with an empty path gets no
             // path attribute.
             throw std::runtime_error("bad");
         },
         "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Type: text/plain\r\n"
         "Content-Length: 3\r\nServer: Morvena\r\nSet-Cookie: k=v\r\n\r\nbad"},
        {"realm alone is a challenge", [](auto&, HttpResponse& response) { response.BasicRealm = "Morvena"; },
         head("401 Unauthorized", "close", 49, "WWW-Authenticate: Basic realm=\"Morvena\"\r\n") + challenge},
        {"text body and cookie with path",
         [](auto&, HttpResponse& response) {
             response.BodyText = "hello";
             response.ResponseCookies.push_back({"IDHTTPSESSIONID", "abc", "/"});
         },
         head("200 OK", "close", 5, "Set-Cookie: IDHTTPSESSIONID=abc; path=/\r\n") + "hello"},
        {"cookie with every attribute",
         [](auto&, HttpResponse& response) {
             // The fields go in this order: name, value, path, then the two flags written as
             // Secure and HttpOnly, then SameSite.
             response.ResponseCookies.push_back({"IDHTTPSESSIONID", "abc", "/", true, true, "Lax"});
         },
         head("200 OK", "close", 0,
              "Set-Cookie: IDHTTPSESSIONID=abc; path=/; Secure; HttpOnly; SameSite=Lax\r\n")},
        {"status outside the table", [](auto&, HttpResponse& response) { response.setStatusCode(299); },
         head("299 Unknown Response Code", "close", 0)},
        {"extra headers follow the fixed ones and come before the cookies; one with a line break is left out",
         [](auto&, HttpResponse& response) {
             response.BodyText = "x";
             response.ResponseCookies.push_back({"k", "v", ""});
             // The X-Split value holds CR LF, and the expected head leaves that whole header out
             // rather than cutting it at the break.
             response.ExtraHeaders = {
                 {"Cache-Control", "no-cache"}, {"X-Split", "a\r\nSet-Cookie: evil=1"}, {"ETag", "\"1\""}};
         },
         head("200 OK", "close", 1, "Cache-Control: no-cache\r\nETag: \"1\"\r\nSet-Cookie: k=v\r\n") + "x"},
        {"a not-modified reply says the length of the body it leaves out",
         [](auto&, HttpResponse& response) {
             response.setStatusCode(304);
             // A 304 states ContentLength but carries no body; exchange reads until the server
             // closes, so any body byte would show in the result.
             response.ContentLength = 1234;
         },
         head("304 Not Modified", "close", 1234)},
    };
    startServer();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One started server serves every row; the script is swapped before each exchange, and
        // each reply closes because none asks for keep-alive.
        handler.script = row.script;
        EXPECT_EQ(exchange("GET / HTTP/1.1\r\nHost: x\r\n\r\n"), row.expected);
    }
}

TEST_F(HttpServerWire, KeepAliveOnlyWhenAskedForAnd404Closes) {
    handler.script = [](HttpRequest& request, HttpResponse& response) {
        if (request.Path == "/missing")
            response.setStatusCode(404);
        response.BodyText = request.Path;
    };
    startServer();
    onClient([this] {
        WireClient client(port());
        // An HTTP/1.0 request with Keep-Alive in mixed case is kept open, and the reply says
        // keep-alive in lower case.
        client.send("GET /one HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n");
        EXPECT_EQ(client.readReply(), head("200 OK", "keep-alive", 4) + "/one");
        // Two requests in one write are answered in order.
        client.send("GET /two HTTP/1.1\r\nConnection: keep-alive\r\n\r\nGET /three HTTP/1.1\r\nConnection: "
                    "keep-alive\r\n\r\n");
        EXPECT_EQ(client.readReply(), head("200 OK", "keep-alive", 4) + "/two");
        EXPECT_EQ(client.readReply(), head("200 OK", "keep-alive", 6) + "/three");
        client.send("GET /missing HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
        // A 404 closes the connection even though keep-alive was asked for, and the head says
        // close.
        EXPECT_EQ(client.readReply(), head("404 Not Found", "close", 8) + "/missing");
        EXPECT_TRUE(client.closedByServer());
        return 0;
    });
    // HTTP/1.1 without a Connection header closes too.
    EXPECT_EQ(exchange("GET /four HTTP/1.1\r\n\r\n"), head("200 OK", "close", 5) + "/four");
    // A Connection value other than keep-alive counts the same as none.
    EXPECT_EQ(exchange("GET /five HTTP/1.1\r\nConnection: upgrade\r\n\r\n"),
              head("200 OK", "close", 5) + "/five");
}

TEST_F(HttpServerWire, HeadGetsTheHeadOfGetWithoutBody) {
    handler.script = [](auto&, HttpResponse& response) { response.BodyText = "0123456789"; };
    startServer();
    onClient([this] {
        WireClient client(port());
        client.send("GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\nHEAD / HTTP/1.1\r\nConnection: "
                    "keep-alive\r\n\r\n"
                    "GET / HTTP/1.1\r\n\r\n");
        const std::string get = client.readReply();
        EXPECT_EQ(get, head("200 OK", "keep-alive", 10) + "0123456789");
        // The true argument has readReply stop after the head; the HEAD reply states the GET
        // body's length of 10 but sends no body.
        EXPECT_EQ(client.readReply(true), head("200 OK", "keep-alive", 10));
        // Had the HEAD reply carried a body, this would not start with the status line.
        EXPECT_EQ(client.readReply(), head("200 OK", "close", 10) + "0123456789");
        return 0;
    });
}

TEST_F(HttpServerWire, UnusableRequestsCloseWithoutReply) {
    int calls = 0;
    handler.script = [&calls](auto&, auto&) { ++calls; };
    startServer();
    // An unsupported method, an Authorization header with a scheme other than Basic, and a
    // malformed request line each end the connection with nothing written.
    const char* requests[] = {
        "OPTIONS / HTTP/1.1\r\nHost: x\r\n\r\n",
        "GET / HTTP/1.1\r\nAuthorization: Digest username=\"ann\"\r\n\r\n",
        "NONSENSE\r\n",
    };
    for (const char* request : requests) {
        SCOPED_TRACE(request);
        EXPECT_EQ(exchange(request), "");
    }
    // A request line longer than 16400 characters also gets no reply.
    EXPECT_EQ(exchange("GET /" + std::string(16400, 'a') + " HTTP/1.1\r\n\r\n"), "");
    // None of these requests reached the handler.
    EXPECT_EQ(calls, 0);
}

TEST_F(HttpServerWire, RequestFieldsReachTheHandler) {
    handler.script = [](HttpRequest& request, HttpResponse& response) {
        // The body echoes every field the script reads, so each row's expected body shows how the
        // server parsed the request.
        std::string text = request.Method + " " + request.Path + " [" + request.ParamText + "]";
        for (const auto& parameter : request.Parameters)
            text += " " + parameter;
        for (const auto& value : request.cookieValues("IDHTTPSESSIONID"))
            text += " c:" + value;
        if (request.AuthPresent)
            text += " u:" + request.AuthUser + " p:" + request.AuthPassword;
        // Only the presence of PeerPort is shown, since the client's port changes from run to run.
        text += " " + request.PeerAddress + (request.PeerPort > 0 ? " port" : " no port");
        response.BodyText = text;
    };
    startServer();
    struct Row {
        std::string request, body;
    };
    // The Content-Length of 8 is the length of user=ann.
    const std::string form = "POST /index.html?local=1 HTTP/1.1\r\nContent-Length: 8\r\nContent-Type: ";
    // In row 1, %20 becomes a space and the bad escape %zz is dropped from Path; ParamText stays
    // raw while Parameters decode + and %41. In row 2, a form body's fields come before the
    // query's in ParamText. In row 3, a charset parameter makes the type no form, so the body is
    // dropped. In row 4, a backslash in the path becomes a slash, and the session cookie is listed
    // from both Cookie headers. In row 5, the scheme name matches in lower case.
    const Row rows[] = {
        {"GET /a%20b%zz?x=1+2&y=%41 HTTP/1.1\r\n\r\n", "GET /a b [x=1+2&y=%41] x=1 2 y=A 127.0.0.1 port"},
        {form + "application/x-www-form-urlencoded\r\n\r\nuser=ann",
         "POST /index.html [user=ann&local=1] user=ann local=1 127.0.0.1 port"},
        {form + "application/x-www-form-urlencoded; charset=UTF-8\r\n\r\nuser=ann",
         "POST /index.html [local=1] local=1 127.0.0.1 port"}, // a body no one takes is not kept
        {"GET /snaps\\a.jpg HTTP/1.1\r\nCookie: a=1; IDHTTPSESSIONID=abc\r\nCookie: "
         "IDHTTPSESSIONID=def\r\n\r\n",
         "GET /snaps/a.jpg [] c:abc c:def 127.0.0.1 port"},
        {"GET / HTTP/1.1\r\nAuthorization: basic YW5uOng6eQ==\r\n\r\n",
         "GET / [] u:ann p:x:y 127.0.0.1 port"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.request);
        EXPECT_EQ(exchange(row.request), head("200 OK", "close", row.body.size()) + row.body);
    }
    // A POST without a length is read until the client stops sending.
    const std::string reply = onClient([this] {
        WireClient client(port());
        client.send("POST /f HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\nuser=bob");
        // Shutting the sending side marks the end of the body; the reply still comes back over the
        // half-open socket.
        client.shutdownSending();
        return client.readUntilClosed();
    });
    const std::string body = "POST /f [user=bob] user=bob 127.0.0.1 port";
    EXPECT_EQ(reply, head("200 OK", "close", body.size()) + body);
}

TEST_F(HttpServerWire, FilesAreStreamedWhole) {
    test::TempFolder folder;
    std::string picture(100000, '\0');
    // Byte i is i * 7 mod 251, which starts at zero and changes from byte to byte, so a dropped,
    // shifted or truncated byte breaks the comparison.
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<char>(i * 7 % 251);
    test::writeFile(folder / "snap.jpg", picture);
    HtmlFolderHandler files(folder.path());
    // The folder handler takes the place of the fixture's script handler, and port 0 lets the
    // system choose a free port.
    server.setRequestHandler(files);
    HttpServerConfig config;
    config.DefaultPort = 0;
    server.start(config);
    const std::string reply = exchange("GET /snap.jpg HTTP/1.1\r\n\r\n");
    // The .jpg name yields image/jpeg, and the whole 100000 bytes follow the head.
    EXPECT_EQ(reply,
              "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: image/jpeg\r\nContent-Length: 100000\r\n"
              "Server: Morvena\r\n\r\n" +
                  picture);
    // A path that climbs out of the folder and a missing file both get an empty 404.
    EXPECT_EQ(exchange("GET /../snap.jpg HTTP/1.1\r\n\r\n"), head("404 Not Found", "close", 0));
    EXPECT_EQ(exchange("GET /absent.jpg HTTP/1.1\r\n\r\n"), head("404 Not Found", "close", 0));
}

TEST_F(HttpServerWire, AStreamShorterThanItClaimsEndsTheConnection) {
    struct ShortStream final : ReplyStream {
        std::size_t left = 3;
        // The stream claims 10 bytes but yields only 3, then 0.
        std::uint64_t size() const override { return 10; }
        std::size_t read(char* into, std::size_t capacity) override {
            const std::size_t count = std::min(left, capacity);
            std::fill_n(into, count, 'x');
            left -= count;
            return count;
        }
    };
    handler.script = [](auto&, HttpResponse& response) {
        response.BodyStream = std::make_unique<ShortStream>();
    };
    startServer();
    // The head goes with the first piece, which never fills: nothing of this reply is sent.
    EXPECT_EQ(exchange("GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n"), "");
}

TEST_F(HttpServerWire, AClientLeavingDuringAFileHarmsNothingElse) {
    test::TempFolder folder;
    test::writeFile(folder / "big.jpg", std::string(8 * 1024 * 1024, 'x'));
    HtmlFolderHandler files(folder.path());
    server.setRequestHandler(files);
    HttpServerConfig config;
    config.DefaultPort = 0;
    server.start(config);
    onClient([this] {
        for (int i = 0; i < 5; ++i) {
            WireClient leaving(port());
            leaving.send("GET /big.jpg HTTP/1.1\r\n\r\n");
            // Only the head is read; the client is destroyed at the end of each pass, leaving most
            // of the 8 MB unsent.
            EXPECT_TRUE(leaving.readReply(true).starts_with("HTTP/1.1 200 OK"));
        } // closed with most of the file unread
        // The pause gives the server time to see the five closes before the next request arrives.
        std::this_thread::sleep_for(100ms);
        WireClient next(port());
        next.send("GET /absent HTTP/1.1\r\n\r\n");
        // A later client is still answered, so the abandoned sends left the server able to serve.
        EXPECT_EQ(next.readReply(), head("404 Not Found", "close", 0));
        return 0;
    });
}

TEST_F(HttpServerWire, AFileCutShortWhileItIsSentEndsTheConnection) {
    test::TempFolder folder;
    const auto file = folder / "snap.jpg";
    test::writeFile(file, std::string(100000, 'x'));
    handler.script = [&file](auto&, HttpResponse& response) {
        response.BodyStream = openFileBody(file);
        // The stream is opened while the file still holds 100000 bytes, so the head promises that
        // length; the file is then cut to 10.
        std::filesystem::resize_file(file, 10);
    };
    startServer();
    // Keep-alive is asked for, yet exchange returns because the server closes once the file runs
    // out.
    const std::string reply = exchange("GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    const std::string expectedHead =
        "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Type: text/html\r\n"
        "Content-Length: 100000\r\nServer: Morvena\r\n\r\n";
    EXPECT_EQ(reply, expectedHead + std::string(10, 'x')) << "closed after what the file still had";
}

TEST_F(HttpServerWire, BodySizeBound) {
    HttpServerConfig config;
    config.limits.maxBodySize = 10;
    handler.script = [](HttpRequest& request, HttpResponse& response) {
        response.BodyText = request.FormText;
    };
    startServer(config);
    // A body exactly at the bound of 10 bytes is accepted.
    EXPECT_EQ(exchange("POST / HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                       "Content-Length: 10\r\n\r\n0123456789"),
              head("200 OK", "close", 10) + "0123456789");
    // A Content-Length of 11 is turned away on the head alone, before any body is sent.
    EXPECT_EQ(exchange("POST / HTTP/1.1\r\nContent-Length: 11\r\n\r\n"), "");
    // With no length given, reading past the 10th byte drops the request as well.
    EXPECT_EQ(exchange("POST / HTTP/1.1\r\n\r\n0123456789A"), "");
}

TEST_F(HttpServerWire, IdleAndHeadTimeoutsCloseQuietly) {
    HttpServerConfig config;
    config.idleTimeout = 300ms;
    config.headerTimeout = 200ms;
    startServer(config);
    // Times from the moment of sending until the server closes the connection.
    const auto elapsed = [this](std::string sent) {
        return onClient([this, sent] {
            WireClient client(port());
            client.send(sent);
            const auto start = std::chrono::steady_clock::now();
            client.readReply();
            EXPECT_TRUE(client.closedByServer(2000ms));
            return std::chrono::steady_clock::now() - start;
        });
    };
    // Kept after a reply, then idle.
    const auto idle = elapsed("GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    // The slack around the 300 ms idle time-out allows for scheduling delays.
    EXPECT_GE(idle, 250ms);
    EXPECT_LT(idle, 1500ms);
    // A head that stops halfway, trickling or not.
    const auto stalled = elapsed("GET / HTTP/1.1\r\nHost:");
    // The same slack applies to the 200 ms head time-out.
    EXPECT_GE(stalled, 150ms);
    EXPECT_LT(stalled, 1000ms);
    const auto trickled = onClient([this] {
        WireClient client(port());
        const auto start = std::chrono::steady_clock::now();
        // One byte every 50 ms never completes the head. The close comes before 900 ms, so the
        // head time-out is not restarted by each byte that arrives.
        for (int i = 0; i < 20 && std::chrono::steady_clock::now() - start < 1500ms; ++i) {
            // send throws once the server has closed, which ends the loop.
            try {
                client.send("X");
            } catch (const std::exception&) {
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_TRUE(client.closedByServer(2000ms));
        return std::chrono::steady_clock::now() - start;
    });
    EXPECT_LT(trickled, 900ms);
}

TEST_F(HttpServerWire, ASilentConnectionGetsTheHeadTimeOutAKeptOneTheIdleTimeOut) {
    HttpServerConfig config;
    config.headerTimeout = 200ms;
    config.idleTimeout = 1500ms;
    handler.script = [](auto&, HttpResponse& response) { response.BodyText = "ok"; };
    startServer(config);
    onClient([this] {
        const auto start = std::chrono::steady_clock::now();
        WireClient silent(port());
        // Both connect at about the same time; silent never sends anything.
        WireClient kept(port());
        kept.send("GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
        EXPECT_EQ(kept.readReply(), head("200 OK", "keep-alive", 2) + "ok");
        EXPECT_TRUE(silent.closedByServer(2000ms)) << "nothing sent: the head time-out";
        const auto silentFor = std::chrono::steady_clock::now() - start;
        EXPECT_GE(silentFor, 150ms);
        EXPECT_LT(silentFor, 1200ms);
        // At that point kept is well inside its 1500 ms idle time-out.
        EXPECT_FALSE(kept.closedByServer(100ms)) << "a kept connection waits the idle time-out";
        EXPECT_TRUE(kept.closedByServer(3000ms));
        // kept closes only after about the idle time-out, counted from the start.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 1400ms);
        return 0;
    });
}

TEST_F(HttpServerWire, ANewcomerTakesThePlaceOfTheConnectionIdleLongest) {
    HttpServerConfig config;
    config.maxConnections = 3;
    handler.script = [](auto&, HttpResponse& response) { response.BodyText = "ok"; };
    startServer(config);
    onClient([this] {
        const auto ask = [](WireClient& client) {
            client.send("GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
            return client.readReply() == head("200 OK", "keep-alive", 2) + "ok";
        };
        // A connection a worker still serves (its reply sent, the worker not yet back) does not give way.
        const auto settled = [this] {
            return test::waitFor([this] { return server.busyConnectionCount() == 0; });
        };
        // These three fill the bound of 3.
        WireClient silent(port()), first(port()), second(port());
        EXPECT_TRUE(ask(first));
        EXPECT_TRUE(ask(second));
        // Waits until no worker still holds a connection, so every idle connection can be chosen
        // to give way.
        EXPECT_TRUE(settled());
        WireClient newcomer(port());
        EXPECT_TRUE(ask(newcomer)) << "served at the bound";
        EXPECT_TRUE(silent.closedByServer()) << "idle since it came";
        // Asking second again leaves first as the longest idle, since newcomer was asked after
        // first.
        EXPECT_TRUE(ask(second));
        EXPECT_TRUE(settled());
        WireClient another(port());
        EXPECT_TRUE(ask(another));
        EXPECT_TRUE(first.closedByServer()) << "idle since its reply, the longest now";
        EXPECT_TRUE(ask(second));
        EXPECT_TRUE(ask(newcomer));
        // second, newcomer and another remain, at the bound.
        EXPECT_TRUE(test::waitFor([this] { return server.connectionCount() == 3; }));
        return 0;
    });
}

TEST_F(HttpServerWire, OneAddressMakesRoomAmongItsOwnConnections) {
    HttpServerConfig config;
    config.maxConnectionsPerAddress = 2;
    handler.script = [](HttpRequest& request, HttpResponse& response) {
        response.BodyText = request.PeerAddress;
    };
    startServer(config);
    onClient([this] {
        const auto ask = [](WireClient& client, const std::string& address) {
            client.send("GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
            return client.readReply() == head("200 OK", "keep-alive", address.size()) + address;
        };
        // The other address's connections are older, and silent.
        WireClient otherFirst(port(), "127.0.0.2"), otherSecond(port(), "127.0.0.2");
        WireClient silent(port()), kept(port());
        EXPECT_TRUE(ask(kept, "127.0.0.1"));
        EXPECT_TRUE(test::waitFor([this] { return server.busyConnectionCount() == 0; }));
        WireClient third(port());
        EXPECT_TRUE(ask(third, "127.0.0.1"));
        EXPECT_TRUE(silent.closedByServer()) << "its own address's longest idle gives way";
        EXPECT_TRUE(ask(otherFirst, "127.0.0.2")) << "another address keeps its connections";
        EXPECT_TRUE(ask(otherSecond, "127.0.0.2"));
        EXPECT_TRUE(ask(kept, "127.0.0.1"));
        return 0;
    });
}

// Bytes held for requests not yet whole stay within the pending budget: beyond it the connection
// idle longest gives way. A body that is no form is not kept at all.
TEST_F(HttpServerWire, HalfSentBodiesStayWithinThePendingBudget) {
    HttpServerConfig config;
    // Each form reserves 1000000 bytes, so two fit within 2100000 with their heads, but three do
    // not.
    config.maxPendingBytes = 2'100'000;
    handler.script = [](HttpRequest& request, HttpResponse& response) {
        response.BodyText = std::to_string(request.FormText.size());
    };
    startServer(config);
    const std::string length = "Content-Length: 1000000\r\n\r\n";
    const std::string formHead =
        "POST / HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n" + length;
    const std::string otherHead = "POST / HTTP/1.1\r\nContent-Type: application/octet-stream\r\n" + length;
    // Small enough to arrive whole in one read (20 KB sometimes came in two on a loaded machine): a
    // form still being read is busy and cannot give way, and the order of giving way would then
    // depend on the scheduler.
    const std::string part(2'000, 'a');
    onClient([&] {
        std::size_t most = 0;
        // Waits until both the connection count and the held bytes reach the given values, and
        // records the most bytes seen held on the way.
        const auto settlesAt = [&](std::size_t connections, std::size_t heldAtLeast) {
            return test::waitFor([&] {
                most = std::max(most, server.heldInputBytes());
                return server.connectionCount() == connections && server.heldInputBytes() >= heldAtLeast;
            });
        };
        // Each form holds room for its whole body (1 MB): two fit, a third sends the oldest away.
        // The next form comes only once the last has been read, which the oldest's going shows:
        // the held bytes alone look the same before and after, and two forms read at once would
        // give way in the scheduler's order.
        std::vector<std::unique_ptr<WireClient>> forms;
        for (std::size_t i = 0; i < 5; ++i) {
            forms.push_back(std::make_unique<WireClient>(port()));
            forms.back()->send(formHead + part);
            // From the third form on, the form sent two before is the oldest of three and must
            // close.
            if (i >= 2) {
                EXPECT_TRUE(forms[i - 2]->closedByServer(20s))
                    << "form " << i - 2 << " waited longest and gave way";
            }
            // For i = 0 the test expects 1 connection and 1000000 bytes held, for i = 1 it expects
            // 2 and 2000000, and from i = 2 on it still expects 2 and 2000000, because one form
            // has left.
            EXPECT_TRUE(
                settlesAt(std::min<std::size_t>(i + 1, 2), std::min<std::size_t>(i + 1, 2) * 1'000'000))
                << "form " << i << ": " << server.connectionCount() << " connections, "
                << server.heldInputBytes() << " bytes held";
        }
        EXPECT_LE(most, config.maxPendingBytes);
        // This completes form 4's body of 1000000 bytes; the reply text 1000000 is 7 characters
        // long, the length in the expected head.
        forms[4]->send(std::string(1'000'000 - part.size(), 'b'));
        EXPECT_EQ(forms[4]->readReply(), head("200 OK", "close", 7) + "1000000");

        // Bodies no one takes are let go as they come: only their heads are held.
        forms.clear();
        EXPECT_TRUE(test::waitFor([this] { return server.connectionCount() == 0; }));
        std::vector<std::unique_ptr<WireClient>> others;
        for (std::size_t i = 0; i < 5; ++i) {
            others.push_back(std::make_unique<WireClient>(port()));
            others.back()->send(otherHead + part);
        }
        // All five fit at once because only their heads are held, so the held bytes reach at least
        // five heads.
        EXPECT_TRUE(settlesAt(5, 5 * otherHead.size()));
        EXPECT_LE(server.heldInputBytes(), 5 * 4096) << "heads only";
        others[0]->send(std::string(1'000'000 - part.size(), 'b'));
        // The body 0 shows that an octet-stream body never reaches FormText.
        EXPECT_EQ(others[0]->readReply(), head("200 OK", "close", 1) + "0");
        others.clear();
        // Closing every client releases every held byte.
        EXPECT_TRUE(test::waitFor([this] { return server.heldInputBytes() == 0; }));
        return 0;
    });
}

TEST_F(HttpServerWire, RepliesAClientDoesNotTakeHoldNoWorkerAndEndAfterTheHeadTimeOut) {
    test::TempFolder folder;
    const auto bigFile = folder / "big.jpg";
    {
        test::writeFile(bigFile, "");
        std::filesystem::resize_file(bigFile, 16 << 20);
    }
    HttpServerConfig config;
    // Only two workers serve the six replies that will stall; if a stalled reply held a worker,
    // the small requests below could not be answered.
    config.maxWorkers = 2;
    config.headerTimeout = 2000ms;
    config.idleTimeout = 60s;
    // Far more than the sockets buffer for a client that reads nothing (a receive buffer
    // grows only as its owner reads): the reply waits for a reader, as file and as text.
    const std::string bigText(16 << 20, 'x');
    std::atomic<int> bigReplies{0};
    handler.script = [&](HttpRequest& request, HttpResponse& response) {
        if (request.Path == "/file")
            response.BodyStream = openFileBody(bigFile);
        else if (request.Path == "/text")
            response.BodyText = bigText;
        else
            response.BodyText = "ok";
        if (request.Path != "/small")
            ++bigReplies;
    };
    startServer(config);
    onClient([&] {
        std::vector<std::unique_ptr<WireClient>> stalled;
        for (const char* path : {"/file", "/text", "/file", "/text", "/file", "/text"}) {
            stalled.push_back(std::make_unique<WireClient>(port()));
            stalled.back()->send(std::string("GET ") + path + " HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
        }
        // All six handlers have run before the small requests are sent.
        EXPECT_TRUE(test::waitFor([&] { return bigReplies == 6; }));
        for (int i = 0; i < 5; ++i) {
            WireClient other(port());
            other.send("GET /small HTTP/1.1\r\n\r\n");
            EXPECT_EQ(other.readReply(), head("200 OK", "close", 2) + "ok");
        }
        EXPECT_GE(server.connectionCount(), 6u) << "answered while the replies not taken are still waiting";
        EXPECT_LE(server.workerCount(), 2u);
        // With a head time-out of 2000 ms and an idle time-out of 60 s, a close within 5 s has to
        // come from the head time-out.
        EXPECT_TRUE(test::waitFor([this] { return server.connectionCount() == 0; }, 5s))
            << "a reply not taken within the head time-out ends its connection";
        return 0;
    });
}

// A client that pipelines requests without reading its replies is answered only as far as it
// takes them: once they wait unsent, its next request waits too, at no cost, until it reads.
TEST_F(HttpServerWire, APipeliningClientThatDoesNotReadIsAnsweredOnlyAsFarAsItReads) {
    std::atomic<int> answered{0};
    const std::string filler(100, 'f');
    handler.script = [&](HttpRequest& request, HttpResponse& response) {
        ++answered;
        response.BodyText = request.Path + filler;
    };
    startServer();
    onClient([&] {
        constexpr int requests = 1000;
        WireClient client(port(), nullptr, 4096);
        std::string pipelined;
        for (int i = 0; i < requests; ++i)
            pipelined += "GET /" + std::to_string(i) + " HTTP/1.1\r\nConnection: keep-alive\r\n\r\n";
        client.send(pipelined);
        // Settled: nothing more answered over several looks (too early a look errs on the lenient side).
        int seen = -1, unchanged = 0;
        EXPECT_TRUE(test::waitFor([&] {
            const int now = answered;
            unchanged = now == seen && now > 0 ? unchanged + 1 : 0;
            seen = now;
            return unchanged == 10;
        }));
        RecordProperty("answeredAheadOfTheReader", seen);
        // With fewer than 150 of the 1000 requests answered, the server stopped taking requests
        // once its replies backed up.
        EXPECT_LT(seen, 150) << "answered ahead of a client that does not read";
        // No connection is busy, so the requests left waiting hold no worker.
        EXPECT_EQ(server.busyConnectionCount(), 0u);
        int inOrder = 0;
        // Reads replies until one differs from the expected one, so inOrder counts the matching
        // replies from the start; reply i carries the body "/" followed by i and 100 f characters.
        while (inOrder < requests &&
               client.readReply() ==
                   head("200 OK", "keep-alive", ("/" + std::to_string(inOrder) + filler).size()) + "/" +
                       std::to_string(inOrder) + filler)
            ++inOrder;
        EXPECT_EQ(inOrder, requests) << "every reply, in order, once the client reads";
        return 0;
    });
}

// A burst of newcomers waiting at the listener takes its turns a few at a time: a kept connection whose
// request came in meanwhile is answered before most of them are even accepted. One worker, held by a
// request until the burst and the kept connection's request are in, makes the order plain.
TEST_F(HttpServerWire, ABurstOfNewcomersDoesNotGoAheadOfAKeptConnection) {
    std::promise<void> held, release;
    std::shared_future<void> released = release.get_future().share();
    handler.script = [&](HttpRequest& request, HttpResponse& response) {
        if (request.Path == "/hold") {
            // held tells the client that the only worker is taken; released frees it.
            held.set_value();
            released.wait();
        }
        // The body reports how many connections the server had when this request was served.
        response.BodyText = std::to_string(server.connectionCount());
    };
    HttpServerConfig config;
    config.maxWorkers = 1;
    startServer(config);
    onClient([&] {
        constexpr std::size_t newcomers = 200;
        WireClient kept(port()), holder(port());
        kept.send("GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
        EXPECT_FALSE(kept.readReply().empty());
        holder.send("GET /hold HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
        held.get_future().wait();
        std::vector<std::unique_ptr<WireClient>> burst;
        for (std::size_t i = 0; i < newcomers; ++i)
            burst.push_back(std::make_unique<WireClient>(port()));
        // The kept connection's request arrives while the 200 newcomers wait at the listener.
        kept.send("GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
        release.set_value();
        const std::string reply = kept.readReply();
        const std::size_t connectionsThen = std::stoul(reply.substr(reply.find("\r\n\r\n") + 4));
        RecordProperty("connectionsWhenTheKeptOneWasAnswered", static_cast<int>(connectionsThen));
        // With 200 newcomers the bound is 2 + 50, so the test fails if more than a quarter of the
        // burst was accepted first.
        EXPECT_LT(connectionsThen, 2 + newcomers / 4) << "the whole burst was accepted first";
        EXPECT_TRUE(test::waitFor([&] { return server.connectionCount() == 2 + newcomers; }))
            << "every newcomer is accepted in the end";
        return 0;
    });
}

TEST_F(HttpServerWire, AParkedReplyGoesOutWholeAndInOrderToAClientThatReadsLate) {
    test::TempFolder folder;
    // 4 << 20 is 4194304 bytes, the Content-Length in both expected heads.
    std::string picture(4 << 20, '\0');
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<char>(i * 7 % 251);
    test::writeFile(folder / "big.jpg", picture);
    HttpServerConfig config;
    config.maxWorkers = 2;
    handler.script = [&](HttpRequest& request, HttpResponse& response) {
        if (request.Path == "/file")
            response.BodyStream = openFileBody(folder / "big.jpg");
        else if (request.Path == "/page")
            response.BodyStream = textBody(picture);
        else
            response.BodyText = std::string(picture.rbegin(), picture.rend());
    };
    startServer(config);
    const std::string keep = " HTTP/1.1\r\nConnection: keep-alive\r\n\r\n";
    const std::string reply = onClient([&] {
        WireClient client(port());
        // /text falls to the last branch, which gives the reversed picture as BodyText, and /page
        // gives the picture as a text stream. The last request does not ask for keep-alive, so the
        // server closes after it and readUntilClosed returns.
        client.send("GET /file" + keep + "GET /text" + keep + "GET /page HTTP/1.1\r\n\r\n");
        std::this_thread::sleep_for(300ms); // every reply is parked by now
        return client.readUntilClosed(5000ms);
    });
    const std::string bodyHead = "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Type: text/html\r\n"
                                 "Content-Length: 4194304\r\nServer: Morvena\r\n\r\n";
    const std::string lastHead = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\n"
                                 "Content-Length: 4194304\r\nServer: Morvena\r\n\r\n";
    const std::string expected =
        bodyHead + picture + bodyHead + std::string(picture.rbegin(), picture.rend()) + lastHead + picture;
    EXPECT_EQ(reply.size(), expected.size());
    // EXPECT_TRUE on == reports only a mismatch, rather than printing both strings of about 12 MB.
    EXPECT_TRUE(reply == expected) << "the three replies arrive whole and in order";
}

TEST_F(HttpServerWire, PortInUseFailsTheStartCleanly) {
    startServer();
    // The second server shares the main thread and clock and asks for the port the first one
    // holds.
    HttpServer second(mainThread, clock);
    second.setRequestHandler(handler);
    HttpServerConfig config;
    config.DefaultPort = port();
    EXPECT_THROW(second.start(config), std::system_error);
    EXPECT_FALSE(second.active());
    // The failed start leaves the first server serving.
    EXPECT_EQ(exchange("GET / HTTP/1.1\r\n\r\n"), head("200 OK", "close", 0)) << "the first one still serves";
}

TEST_F(HttpServerWire, AHandlerThatOutlastsTheStopWaitFailsTheStop) {
    std::atomic<bool> inHandler{false};
    handler.script = [&](auto&, auto&) {
        inHandler = true;
        std::this_thread::sleep_for(300ms);
    };
    HttpServerConfig config;
    // A stopWait of 50 ms is shorter than the handler's 300 ms sleep, so stop gives up waiting.
    config.stopWait = 50ms;
    startServer(config);
    auto client = std::async(std::launch::async, [this] { return exchange("GET / HTTP/1.1\r\n\r\n"); });
    ASSERT_TRUE(serveUntil([&] { return inHandler.load(); }));
    EXPECT_THROW(server.stop(), ThreadTimeoutError);
    // Even though stop throws, it leaves the server inactive.
    EXPECT_FALSE(server.active());
    // Waiting for the client also waits for the handler to finish.
    client.get();
    // Once the handler has let go, the same server starts and serves again.
    handler.script = [](auto&, HttpResponse& response) { response.BodyText = "again"; };
    // The server is started again only after the old connection is gone.
    ASSERT_TRUE(serveUntil([&] { return server.connectionCount() == 0; }));
    startServer(config);
    EXPECT_EQ(exchange("GET / HTTP/1.1\r\n\r\n"), head("200 OK", "close", 5) + "again");
}

TEST_F(HttpServerWire, StopWithBusyConnectionsServesTheirHandOffs) {
    std::atomic<int> inHandler{0};
    handler.script = [&](auto&, HttpResponse& response) {
        ++inHandler;
        std::this_thread::sleep_for(50ms);
        // Each handler hands work to the main thread, which is the thread that calls stop below.
        mainThread.run([&response] { response.BodyText = "from the main thread"; });
    };
    startServer();
    std::vector<std::future<std::string>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::async(std::launch::async, [this] {
            WireClient client(port());
            client.send("GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
            return client.readUntilClosed();
        }));
    }
    ASSERT_TRUE(serveUntil([&] { return inHandler == 8; }));
    const auto start = std::chrono::steady_clock::now();
    server.stop();
    // stop returns within 1 s with all eight connections gone, so it ran the hand-offs while it
    // waited.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(server.connectionCount(), 0u);
    for (auto& client : clients)
        client.get();
}

} // namespace
} // namespace sentrovel
