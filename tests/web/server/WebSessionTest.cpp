/*
 * Runs the server's session handling end to end on a real server. Each test sends raw HTTP
 * requests, reads the session identifier back from the reply body, and checks the session table,
 * the grid rows in the in-memory window and the thread lines in the log. The fixture wires the
 * server's start and end handlers to WebSessionEvents, which reports through the main-window
 * request channel. Every test starts the server through startWithTimeout before its first request.
 * The fixture's destructor stops the server while the objects those handlers use still exist.
 */
#include "ServerFixture.h"
#include "base/DateTimeText.h"
#include "core/MainWindowPresenter.h"
#include "http/SessionIdentifier.h"
#include "web/server/WebSessionEvents.h"

#include <regex>
#include <set>
#include <thread>

namespace sentrovel {
namespace {

using namespace std::chrono_literals;
using test::WireClient;

// The program's session handlers on a real server, with the window state and
// the log in memory, and a handler that starts a session as the router does.
class WebSessions : public test::ServerFixture {
protected:
    WebSessions() {
        // Both handlers forward to events, so every start and end reaches the window's grid and
        // log through the channel.
        server.sessionHandlers.OnSessionStart = [this](WebSession& s) { events.sessionStarted(s); };
        server.sessionHandlers.OnSessionEnd = [this](WebSession& s) { events.sessionEnded(s); };
        handler.script = [this](HttpRequest& request, HttpResponse& response) {
            // Only a request that brought no live session starts one; startSession can leave
            // request.Session empty, and then the body says "none".
            if (!request.Session)
                server.startSession(response, request); // none when the table is full
            // As the router marks a session whose request it admitted.
            if (request.Session && request.parameter("login") == "1")
                request.Session->markLoggedIn();
            // idOf reads this body back, so the tests see the identifier, or the exact text "none"
            // when there is no session.
            response.BodyText = request.Session ? request.Session->SessionID : "none";
        };
    }
    // The end handlers below must still be there when the server's stop ends the sessions.
    ~WebSessions() override { server.stop(); }

    // The 5 ms cleaner period lets a short serveUntil wait cover several cleaner passes after the
    // test clock is advanced.
    void startWithTimeout(milliseconds timeout, std::size_t maxSessions = 10000) {
        HttpServerConfig config;
        config.SessionTimeOut = timeout;
        config.maxSessions = maxSessions;
        config.cleanerPeriod = 5ms;
        startServer(config);
    }

    // One request, with the cookie when given; the whole reply.
    std::string request(const std::string& cookie = "", const std::string& target = "/") {
        // The cookie name is the one the server sets; an empty cookie sends no Cookie header, so
        // the server sees a first visit.
        return exchange("GET " + target + " HTTP/1.1\r\n" +
                        (cookie.empty() ? "" : "Cookie: IDHTTPSESSIONID=" + cookie + "\r\n") + "\r\n");
    }
    // An empty address skips the address check, and the lookup counts as an access, moving the
    // session's last access to the clock's now.
    bool lives(const std::string& id) { return server.sessions().findSession(id, "") != nullptr; }
    long endedLines() const {
        const auto lines = threadLines();
        return std::count(lines.begin(), lines.end(), "... session ended at 127.0.0.1");
    }
    // Everything after the blank line that ends the head, that is, the body the handler wrote.
    static std::string idOf(const std::string& reply) { return reply.substr(reply.find("\r\n\r\n") + 4); }
    std::vector<std::string> threadLines() const {
        std::vector<std::string> lines;
        for (const auto& line : window.memoLines()) {
            // Keeps the text after the marker, skipping its 8 characters, and drops memo lines
            // without it.
            const auto at = line.find(" > THR: ");
            if (at != std::string::npos)
                lines.push_back(line.substr(at + 8));
        }
        return lines;
    }

    // Declaration order matters: channel is built from facts and log, and events from channel. All
    // of them are destroyed only after the destructor's stop has ended the sessions.
    MainWindowFacts facts;
    MainWindowState window;
    MainWindowPresenter presenter{facts, window, [](std::string_view name) { return std::string(name); }};
    // Switched on by the administrator test before the server starts; events words its lines by
    // it.
    std::atomic<bool> adminView{false};
    EventLog log{clock, window, [] { return false; }};
    MainWindowRequestChannel channel{mainThread, facts, log};
    WebSessionEvents events{channel, clock, adminView};
};

// The first reply sets the cookie. A reply to a known cookie sets none. An unknown identifier is
// treated like no cookie and adds a second session.
TEST_F(WebSessions, CookieOnlyOnTheCreatingReplyAndTheSessionIsFoundAgain) {
    startWithTimeout(240s);
    const std::string first = request();
    const std::string id = idOf(first);
    ASSERT_EQ(id.size(), sessionIdLength);
    EXPECT_EQ(id.find_first_not_of(sessionIdAlphabet), std::string::npos);
    EXPECT_NE(
        first.find("\r\nSet-Cookie: IDHTTPSESSIONID=" + id + "; path=/; HttpOnly; SameSite=Lax\r\n\r\n"),
        std::string::npos)
        << first;

    const std::string second = request(id);
    EXPECT_EQ(second.find("Set-Cookie"), std::string::npos) << second;
    EXPECT_EQ(idOf(second), id);

    // Fifteen zeros: an identifier that no session has.
    const std::string unknown = request("000000000000000");
    EXPECT_NE(unknown.find("Set-Cookie: IDHTTPSESSIONID="), std::string::npos);
    EXPECT_NE(idOf(unknown), id);
    EXPECT_EQ(server.sessions().count(), 2u);

    const SessionPtr session = server.sessions().findSession(id, "");
    ASSERT_TRUE(session);
    // Index=1 is the grid row the session took; that row shows the start time in column 0, the
    // identifier in column 1 and the address in column 2.
    const std::vector<std::string> values{"SessionID=" + id,    "Scripts=1", "Auth=0",    "Status=",
                                          "Current=now",        "Thumbs=0",  "UserName=", "LocalMode=0",
                                          "PublicIP=127.0.0.1", "Index=1"};
    EXPECT_EQ(session->withValues([](SessionValues& v) { return v.lines(); }), values);
    EXPECT_EQ(window.gridRow(1)[1], id);
    EXPECT_EQ(window.gridRow(1)[2], "127.0.0.1");
    EXPECT_EQ(window.gridRow(1)[0], gridDateTimeText(clock.now()));
    EXPECT_EQ(threadLines().front(), "Session started at 127.0.0.1 ...");
}

TEST_F(WebSessions, IdleSessionEndsAfterTheTimeOut) {
    startWithTimeout(240s);
    const std::string id = idOf(request());
    clock.advance(240s);
    // The condition never holds, so this waits the full 50 ms, about ten cleaner periods; exactly
    // 240 s idle against a 240 s timeout must not end the session.
    serveUntil([] { return false; }, 50ms); // several cleaner passes
    EXPECT_EQ(server.sessions().count(), 1u) << "240 s idle is not yet stale";
    // Two more seconds put the idle time past the timeout, so the next cleaner pass ends the
    // session and frees row 1.
    clock.advance(2s);
    ASSERT_TRUE(serveUntil([this] { return threadLines().back() == "... session ended at 127.0.0.1"; }));
    EXPECT_EQ(server.sessions().count(), 0u);
    EXPECT_EQ(window.gridRow(1), MainWindowState::GridRow{});
    // The browser still sends the old cookie: it gets a new session.
    const std::string again = request(id);
    EXPECT_NE(idOf(again), id);
    EXPECT_NE(again.find("Set-Cookie"), std::string::npos);
}

// Rows go to the lowest free number: row 1 and then row 2, and once row 1 is freed the third
// session takes it back rather than row 3.
TEST_F(WebSessions, RowsAreTakenInOrderAndFreedAtTheEnd) {
    startWithTimeout(240s);
    const std::string first = idOf(request());
    const std::string second = idOf(request());
    EXPECT_EQ(window.gridRow(2)[1], second);
    EXPECT_TRUE(server.endSession(first));
    EXPECT_FALSE(server.endSession(first)) << "ended once only";
    EXPECT_EQ(window.gridRow(1)[0], "");
    const std::string third = idOf(request());
    EXPECT_EQ(window.gridRow(1)[1], third);
}

// Twenty-one connections start sessions at once. Rows 1 to 20 must hold twenty different
// identifiers. The one session left over gets no Index value, yet it still ends through the end
// handler.
TEST_F(WebSessions, SessionsStartingTogetherNeverShareARowAndThe21stHasNone) {
    startWithTimeout(240s);
    std::vector<std::future<std::string>> clients;
    for (int i = 0; i < 21; ++i) {
        clients.push_back(std::async(std::launch::async, [this] {
            WireClient client(port());
            client.send("GET / HTTP/1.1\r\n\r\n");
            return client.readUntilClosed();
        }));
    }
    // Waits until every client has read up to the server's close.
    ASSERT_TRUE(serveUntil([&] {
        return std::all_of(clients.begin(), clients.end(),
                           [](auto& c) { return c.wait_for(0s) == std::future_status::ready; });
    }));
    std::set<std::string> shown;
    for (int row = 1; row <= 20; ++row)
        shown.insert(window.gridRow(row)[1]);
    EXPECT_EQ(shown.size(), 20u);
    std::string rowless;
    for (auto& client : clients) {
        const std::string id = idOf(client.get());
        if (!shown.contains(id))
            rowless = id;
    }
    ASSERT_FALSE(rowless.empty());
    const SessionPtr session = server.sessions().findSession(rowless, "");
    ASSERT_TRUE(session);
    const auto values = session->withValues([](SessionValues& v) { return v.lines(); });
    EXPECT_TRUE(std::none_of(values.begin(), values.end(),
                             [](const auto& line) { return line.starts_with("Index="); }));
    EXPECT_TRUE(server.endSession(rowless));
    EXPECT_EQ(threadLines().back(), "... session ended at 127.0.0.1");
}

TEST_F(WebSessions, StopEndsEverySession) {
    startWithTimeout(240s);
    for (int i = 0; i < 3; ++i)
        request();
    server.stop();
    EXPECT_EQ(server.sessions().count(), 0u);
    for (int row = 1; row <= 3; ++row)
        EXPECT_EQ(window.gridRow(row), MainWindowState::GridRow{});
    const auto lines = threadLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "... session ended at 127.0.0.1"), 3);
}

// The handler starts its session only after the stop has begun; the stop must still end it, clear
// row 1 and log its end.
TEST_F(WebSessions, ASessionStartedWhileTheServerStopsEndsToo) {
    std::atomic<bool> inHandler{false};
    handler.script = [&](HttpRequest& request, HttpResponse& response) {
        inHandler = true;
        std::this_thread::sleep_for(100ms); // the stop has ended the sessions it found by now
        server.startSession(response, request);
    };
    startWithTimeout(240s);
    auto client = std::async(std::launch::async, [this] {
        WireClient client(port());
        client.send("GET / HTTP/1.1\r\n\r\n");
        return client.readUntilClosed();
    });
    // Stops only once a request is inside the handler, so its session start falls during the stop.
    ASSERT_TRUE(serveUntil([&] { return inHandler.load(); }));
    server.stop();
    EXPECT_EQ(server.sessions().count(), 0u);
    EXPECT_EQ(window.gridRow(1), MainWindowState::GridRow{});
    EXPECT_EQ(threadLines().back(), "... session ended at 127.0.0.1");
    // Collects the client's result so its thread is done before the fixture goes.
    client.get();
}

// With adminView on, both lines show only the first four characters followed by "<hidden>", and
// the end line adds the last access in the locale's format. A count of exactly two lines means
// nothing else was written to the thread log.
TEST_F(WebSessions, AdministratorViewShowsTheStartOfIdentifiersNeverAWholeOne) {
    adminView = true;
    startWithTimeout(240s);
    const std::string id = idOf(request());
    EXPECT_TRUE(server.endSession(id));
    const auto lines = threadLines();
    ASSERT_EQ(lines.size(), 2u);
    const std::string shown = id.substr(0, 4) + "<hidden>";
    EXPECT_EQ(lines[0], "Session started at 127.0.0.1 (ID: " + shown + ") ...");
    EXPECT_EQ(lines[1], "... session ended at 127.0.0.1 (ID: " + shown +
                            ", Last stamp: " + localeDateTimeText(clock.now()) + ")");
}

// The handler sends an UpdateRow request; the row changes only when the channel's request is
// carried out. The body is the peer port, so row[3] is compared with it.
TEST_F(WebSessions, RequestsUpdateTheirRowThroughTheMainThread) {
    handler.script = [this](HttpRequest& request, HttpResponse& response) {
        if (!request.Session)
            server.startSession(response, request);
        WebSession& session = *request.Session;
        session.setValue("UserName", request.parameter("user"));
        MainWindowRequest update;
        update.kind = MainWindowRequest::Kind::UpdateRow;
        update.Row = std::stoi(session.value("Index"));
        update.Port = std::to_string(request.PeerPort);
        update.User = session.value("UserName");
        update.LastAccess = session.lastAccess();
        channel.send(update);
        response.BodyText = update.Port;
    };
    startWithTimeout(240s);
    const std::string reply = exchange("GET /?user=ann HTTP/1.1\r\n\r\n");
    const auto& row = window.gridRow(1);
    EXPECT_EQ(row[3], idOf(reply));
    EXPECT_EQ(row[4], "ann");
    EXPECT_EQ(row[5], gridDateTimeText(clock.now()));
    EXPECT_EQ(row[2], "127.0.0.1");
}

// A zero timeout turns sessions off: startSession leaves the request without one, so the body is
// "none" and the table stays empty.
TEST_F(WebSessions, TimeOutZeroSwitchesSessionsOff) {
    startWithTimeout(0ms);
    EXPECT_FALSE(server.sessionState());
    EXPECT_EQ(idOf(request()), "none");
    EXPECT_EQ(server.sessions().count(), 0u);
}

TEST_F(WebSessions, LookupChecksTheAddressButTheHandlerMayNot) {
    startWithTimeout(240s);
    const std::string id = idOf(request());
    EXPECT_FALSE(server.sessions().findSession(id, "10.0.0.5"));
    EXPECT_TRUE(server.sessions().findSession(id, "127.0.0.1"));
    const WallTime before = clock.now();
    clock.advance(5s);
    // An empty address finds the session too, and this hit sets its last access to the advanced
    // clock, before + 5 s.
    const SessionPtr found = server.sessions().findSession(id, "");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->lastAccess(), before + 5s) << "a hit counts as an access";
}

// With a bound of 5, the viewer logs in and then 20 sessions arrive that never log in. Each
// newcomer past the bound pushes out an older session that never logged in. Of the 21 sessions
// made, 5 are kept: the viewer, though idle longest, and the last four of the flood. The first 16
// of the flood end.
TEST_F(WebSessions, AFloodOfSessionsThatNeverLogInPushesOutOnlyItsOwn) {
    startWithTimeout(240s, 5);
    const std::string viewer = idOf(request("", "/?login=1"));
    clock.advance(1s);
    std::vector<std::string> flood;
    for (int i = 0; i < 20; ++i)
        flood.push_back(idOf(request()));
    EXPECT_EQ(server.sessions().count(), 5u);
    EXPECT_TRUE(lives(viewer)) << "logged in before the flood, and idle longest of all";
    EXPECT_TRUE(std::none_of(flood.begin(), flood.end() - 4, [this](const auto& id) { return lives(id); }));
    EXPECT_TRUE(std::all_of(flood.end() - 4, flood.end(), [this](const auto& id) { return lives(id); }));
    EXPECT_EQ(endedLines(), 16) << "each ended through the end handler";
    EXPECT_EQ(idOf(request(viewer)), viewer) << "the viewer goes on in the same session";
}

// With a bound of 3 and all three sessions logged in, newcomers get no session and no cookie.
// OnTableFull fires once, with the bound, for the whole run of refusals.
TEST_F(WebSessions, WhenEverySessionHasLoggedInNoneGivesWayAndTheFullTableIsReportedOnce) {
    std::vector<std::size_t> fullReports;
    server.sessionHandlers.OnTableFull = [&fullReports](std::size_t max) { fullReports.push_back(max); };
    startWithTimeout(240s, 3);
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        ids.push_back(idOf(request("", "/?login=1")));
        clock.advance(1s);
    }
    for (int i = 0; i < 3; ++i) {
        const std::string reply = request();
        EXPECT_EQ(idOf(reply), "none") << "newcomer " << i << " goes without a session";
        EXPECT_EQ(reply.find("Set-Cookie"), std::string::npos) << "and without a cookie";
    }
    EXPECT_EQ(server.sessions().count(), 3u);
    EXPECT_TRUE(std::all_of(ids.begin(), ids.end(), [this](const auto& id) { return lives(id); }));
    EXPECT_EQ(endedLines(), 0) << "no viewer was pushed out";
    EXPECT_EQ(fullReports, std::vector<std::size_t>{3}) << "said once, not per newcomer";

    // Room again: a newcomer gets a session; once the table is full again it is said again.
    server.endSession(ids[1]);
    const std::string next = idOf(request("", "/?login=1"));
    EXPECT_TRUE(lives(next));
    EXPECT_EQ(window.gridRow(2)[1], next) << "it took the freed grid row";
    // The table is full again, so this newcomer is refused and the full table is reported a second
    // time.
    EXPECT_EQ(idOf(request()), "none");
    EXPECT_EQ(fullReports, (std::vector<std::size_t>{3, 3}));
}

// Of three sessions, the second is marked "broken", so its end handler throws. Stop still ends all
// three. The failure reaches OnError once, behind its prefix, and the other two write their end
// lines.
TEST_F(WebSessions, AFailingEndHandlerIsReportedAndTheOthersStillEnd) {
    std::vector<std::string> errors;
    server.OnError = [&errors](const std::string& text) { errors.push_back(text); };
    server.sessionHandlers.OnSessionEnd = [this](WebSession& session) {
        if (session.value("UserName") == "broken")
            throw std::runtime_error("the log cannot be written");
        events.sessionEnded(session);
    };
    startWithTimeout(240s);
    request();
    server.sessions().findSession(idOf(request()), "")->setValue("UserName", "broken");
    request();
    server.stop();
    // Waits for the report, which may come after stop returns.
    ASSERT_TRUE(serveUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors, std::vector<std::string>{"Ending a web session failed: the log cannot be written"});
    EXPECT_EQ(endedLines(), 2);
    EXPECT_EQ(server.sessions().count(), 0u);
}

TEST_F(WebSessions, OnlyTheFirstSixteenSessionCookiesAreLookedUp) {
    startWithTimeout(240s);
    const std::string id = idOf(request());
    // Builds one Cookie header with `unknown` made-up identifiers before the live one, each 15
    // copies of the letter 'a' + i.
    const auto withCookiesBefore = [&](int unknown) {
        std::string cookies;
        for (int i = 0; i < unknown; ++i)
            cookies += "IDHTTPSESSIONID=" + std::string(15, static_cast<char>('a' + i % 26)) + "; ";
        return idOf(exchange("GET / HTTP/1.1\r\nCookie: " + cookies + "IDHTTPSESSIONID=" + id + "\r\n\r\n"));
    };
    // Fifteen unknown cookies put the live one sixteenth, so it is looked up. Sixteen put it
    // seventeenth, past the limit, so a new session starts.
    EXPECT_EQ(withCookiesBefore(15), id) << "the sixteenth is looked up";
    EXPECT_NE(withCookiesBefore(16), id) << "the seventeenth is not";
}

TEST_F(WebSessions, ARequestWithThousandsOfCookiesIsAnswered) {
    startWithTimeout(240s);
    const std::string id = idOf(request());
    // Sixteen Cookie lines of about 15 KB each: 7200 session cookies, the last one live.
    std::string head = "GET / HTTP/1.1\r\n";
    // Each Cookie line holds 450 cookies of 33 bytes (16 for the name and "=", 15 for the value, 2
    // for "; "), 14850 bytes. All lines but the last end in x=y.
    for (int line = 0; line < 16; ++line) {
        head += "Cookie: ";
        for (int i = 0; i < 450; ++i)
            head += "IDHTTPSESSIONID=" + std::string(15, static_cast<char>('a' + (line + i) % 26)) + "; ";
        head += line == 15 ? "IDHTTPSESSIONID=" + id + "\r\n" : "x=y\r\n";
    }
    // The reply must still be 200 OK. The live identifier lies past the first sixteen, so a new
    // session is made and the old one is left running.
    const std::string reply = exchange(head + "\r\n");
    ASSERT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply.substr(0, 200);
    EXPECT_NE(idOf(reply), id) << "beyond the first sixteen: a new session";
    EXPECT_TRUE(lives(id));
}

} // namespace
} // namespace sentrovel
