// Admission through real HTTP: access keys (single authentication) and local
// accounts with the lock-out (double authentication), sessions and the grid.
#include "RequestRouterFixture.h"
#include "http/WebSession.h"

namespace sentrovel {
namespace {

using test::basicHeader;
using test::cookieHeader;
using test::Reply;

class SingleAuthentication : public test::RequestRouterFixture {
protected:
    // Engine.ini gets no extra [HTTP] lines, so access keys admit sessions.
    void SetUp() override { start(); }
};

TEST_F(SingleAuthentication, NoKeyGetsTheLogoutPageAndItsNewSessionEndsAtOnce) {
    // A user parameter without a key admits nothing.
    const Reply reply = get("/index.html?user=eve");
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.has("svb_HTML_SessionClosed"));
    EXPECT_FALSE(reply.has("svb_HTML_Title")) << "not the index page";
    const std::string id = reply.sessionCookie();
    ASSERT_FALSE(id.empty()) << "the reply still carries the ended session's cookie";
    EXPECT_NE(reply.header("Set-Cookie").find("path=/"), std::string::npos);
    // The session was ended within the same request that created it.
    EXPECT_FALSE(sessionLives(id));
    // The refusal leaves exactly one memo line.
    EXPECT_EQ(memoCount("THR: Session not validated"), 1);

    // The ended session's cookie is worth nothing: a key is asked for again.
    EXPECT_TRUE(get("/index.html", cookieHeader(id)).has("svb_HTML_SessionClosed"));
}

TEST_F(SingleAuthentication, CurrentAndPreviousKeysAdmitAKeyTwoChecksOldDoesNot) {
    // The starting key becomes the previous one after renewKeys below.
    const std::string first = engine->accessKeys().get().current;
    const std::string admittedEarly = admittedSession();
    renewKeys("NEWKEY0001");
    struct Case {
        const char* what;
        std::string key;
        bool admitted;
    };
    // The key must match exactly: case, a shorter prefix, a longer text and the empty string are
    // all refused.
    const Case afterOneCheck[] = {
        {"current", "NEWKEY0001", true},     {"previous", first, true},
        {"wrong case", "newkey0001", false}, {"a prefix", "NEWKEY000", false},
        {"longer", "NEWKEY00011", false},    {"empty", "", false},
    };
    for (const auto& c : afterOneCheck) {
        const Reply reply = get("/index.html?accesskey=" + c.key);
        EXPECT_EQ(reply.has("svb_HTML_Title"), c.admitted) << c.what;
        EXPECT_EQ(reply.has("svb_HTML_SessionClosed"), !c.admitted) << c.what;
    }
    // A second renewal pushes the first key out of the two that are accepted.
    renewKeys("NEWKEY0002");
    EXPECT_TRUE(get("/index.html?accesskey=" + first).has("svb_HTML_SessionClosed")) << "two checks old";
    // NEWKEY0001 is now the previous key, given under an upper-case parameter name.
    EXPECT_TRUE(get("/index.html?ACCESSKEY=NEWKEY0001").has("svb_HTML_Title"))
        << "parameter names in any case";
    // A session admitted before the keys changed stays admitted, without a key.
    const Reply later = get("/index.html", cookieHeader(admittedEarly));
    EXPECT_TRUE(later.has("svb_HTML_Title"));
    // No new cookie is set for a session that was recovered.
    EXPECT_TRUE(later.sessionCookie().empty()) << "the session was recovered, not created again";
}

// Only a session whose "Auth" is "1" goes in without a key; any other, with no value at all
// among them, needs the current or the previous key.
TEST_F(SingleAuthentication, AdmissionByAccessKeyTakesOnlyAnAdmittedSessionOrAValidKey) {
    const std::string previous = engine->accessKeys().get().current;
    renewKeys("CURRENT001");
    // nullopt stands for a session with "Auth" erased.
    const std::optional<std::string> authStates[] = {std::nullopt, "0", "1"};
    struct Key {
        const char* what;
        std::string text;
        bool valid;
    };
    const Key keys[] = {{"no key", "", false},
                        {"current", "CURRENT001", true},
                        {"previous", previous, true},
                        {"wrong", "WRONGKEY01", false}};
    for (const auto& auth : authStates) {
        for (const auto& [keyName, key, valid] : keys) {
            const std::string what = std::string("Auth ") + (auth ? *auth : "missing") + ", " + keyName;
            // A fresh session for each case, so one outcome cannot carry into the next.
            const std::string id = admittedSession();
            // "Auth" is edited directly in the session's stored values.
            web->server().sessions().findSession(id, "")->withValues([&](SessionValues& values) {
                values.erase("Auth");
                if (auth)
                    values.setValue("Auth", *auth);
            });
            // "0" and a missing value behave alike: only "1" or a valid key admits.
            const bool admitted = auth == "1" || valid;
            const Reply reply =
                get("/index.html" + (key.empty() ? "" : "?accesskey=" + key), cookieHeader(id));
            EXPECT_EQ(reply.has("svb_HTML_Title"), admitted) << what;
            // A refused session is ended as well, not just shown the closed page.
            EXPECT_EQ(sessionLives(id), admitted) << what;
        }
    }
}

TEST_F(SingleAuthentication, TheSecondOfTwoSessionCookiesIsUsedWhenOnlyItLives) {
    const std::string id = admittedSession("&user=ann");
    // The stale first cookie is skipped, and the second, under a lower-case name, is found.
    const Reply reply = get("/index.html", "Cookie: IDHTTPSESSIONID=gone; idhttpsessionid=" + id + "\r\n");
    EXPECT_TRUE(reply.has("<strong>ann</strong>"));
    // The session was recovered, so no new cookie comes back.
    EXPECT_TRUE(reply.sessionCookie().empty());
    // Cookies on two separate header lines are looked at too.
    const Reply twoLines = get("/index.html", cookieHeader("stale") + cookieHeader(id));
    EXPECT_TRUE(twoLines.has("<strong>ann</strong>"));
}

TEST_F(SingleAuthentication, OnlyTheFirstSixteenSessionCookiesAreLookedUp) {
    const std::string id = admittedSession("&user=ann");
    // Each stale cookie gets its own Cookie line, with the live one last.
    const auto withStaleBefore = [&](int stale) {
        std::string cookies;
        for (int i = 0; i < stale; ++i)
            cookies += cookieHeader("stale" + std::to_string(i));
        return get("/index.html", cookies + cookieHeader(id));
    };
    // Fifteen stale cookies put the live one sixteenth, still looked up.
    EXPECT_TRUE(withStaleBefore(15).has("<strong>ann</strong>"));
    // Sixteen stale cookies push it to seventeenth.
    EXPECT_TRUE(withStaleBefore(16).has("svb_HTML_SessionClosed")) << "the seventeenth is not looked up";
    // The session itself is still logged in; only the lookup limit kept it out.
    EXPECT_TRUE(web->server().sessions().findSession(id, "")->loggedIn()) << "admitted by its key";
}

TEST_F(SingleAuthentication, TracesAndTheGridRowOfAnAdmittedSession) {
    const std::string id = admittedSession("&user=ann");
    ASSERT_FALSE(id.empty());
    get("/index.html", cookieHeader(id));
    const auto lines = memo();
    const auto traced = [&](const std::string& start) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            // A trace shows only the first four characters of the session id, then "<hidden>", and
            // the remote host chain.
            return line.starts_with("THR: " + start + "(ID: " + id.substr(0, 4) +
                                    "<hidden>, Remote host: 127.0.0.1 < 127.0.0.1");
        });
    };
    EXPECT_EQ(traced("Created session "), 1);
    EXPECT_EQ(traced("Recovered session "), 1);
    // Row 0 is never searched, so 0 here means not found.
    int row = 0;
    // Column 1 holds the session id.
    for (int r = 1; r < MainWindowState::gridRows; ++r)
        if (engine->state().gridRow(r)[1] == id)
            row = r;
    ASSERT_NE(row, 0);
    // The request's activity reaches the grid within the activity period.
    const auto& cells = engine->state().gridRow(row);
    // The activity reaches the grid later, so the loop spins Qt in 10 ms steps for up to five
    // seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (cells[4] != "ann" && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Column 4 holds the user name given at admission.
    EXPECT_EQ(cells[4], "ann");
    EXPECT_FALSE(cells[3].empty()) << "the client's port";
    EXPECT_FALSE(cells[5].empty()) << "last access";

    get("/logout.html", cookieHeader(id));
    EXPECT_FALSE(sessionLives(id));
    // Logging out clears the id from the session's grid row.
    EXPECT_TRUE(engine->state().gridRow(row)[1].empty()) << "the ended session's row is cleared";
}

TEST_F(SingleAuthentication, RouterTracesOnlyInTheAdministratorViewHeadersOnlyWhenAskedFor) {
    get("/index.html?user=ann", "X-Probe: 1\r\n");
    engine->admin().setShowGetHeaders(true);
    get("/index.html?user=ann", "X-Probe: 1\r\n");
    // One trace, one log line: its line ends are written escaped.
    EXPECT_EQ(memoCount("THR: GET /index.html?user=ann HTTP/1.1\\r\\nHost: 127.0.0.1\\r\\nX-Probe: 1\\r\\n"
                        "Connection: close\\r\\n"),
              1);
    // A key, a password and a cookie show they were there, never what they were.
    const std::string key = engine->accessKeys().get().current;
    get("/index.html?accesskey=" + key + "&user=ann", cookieHeader("abcdefghijklmno") +
                                                          test::basicHeader("viewer:pw") +
                                                          "Referer: http://h/?accesskey=" + key + "\r\n");
    // The key in both the query and the Referer, the cookie value and the Basic credentials each
    // show as "<hidden>".
    EXPECT_EQ(memoCount("THR: GET /index.html?accesskey=<hidden>&user=ann HTTP/1.1\\r\\nHost: 127.0.0.1\\r\\n"
                        "Cookie: IDHTTPSESSIONID=<hidden>\\r\\nAuthorization: Basic <hidden>\\r\\n"
                        "Referer: http://h/?accesskey=<hidden>\\r\\nConnection: close\\r\\n"),
              1);
    // No memo line of any kind may hold the raw secrets, not only the trace lines.
    for (const std::string& line : memo()) {
        EXPECT_EQ(line.find(key), std::string::npos) << line;
        EXPECT_EQ(line.find("abcdefghijklmno"), std::string::npos) << line;
        EXPECT_EQ(line.find("dmlld2VyOnB3"), std::string::npos) << line;
    }

    // adminView() returns a reference, so this switches the administrator view off.
    engine->admin().adminView() = false;
    // The count so far marks where the lines to check begin.
    const auto before = memo().size();
    const std::string id = admittedSession();
    get("/index.html", cookieHeader(id));
    get("/index.html?user=eve");
    // The sessions' own start and end lines stay; the router's traces do not come.
    const auto lines = memo();
    // Only lines written after the view was switched off are checked.
    for (auto line = lines.begin() + static_cast<long>(before); line != lines.end(); ++line) {
        for (const char* trace :
             {"THR: Created session", "THR: Recovered session", "THR: Session not validated", "THR: GET "})
            EXPECT_FALSE(line->starts_with(trace)) << *line;
    }
}

class DoubleAuthentication : public test::RequestRouterFixture {
protected:
    // AuthMode=1 makes every request need Basic credentials from the local accounts.
    void SetUp() override { start("AuthMode=1\n"); }
    // Matching lines are joined with newlines, so a test can compare them exactly or count them.
    std::string logLines(const std::string& start) const {
        std::string found;
        for (const auto& line : memo())
            if (line.starts_with(start))
                found += line + "\n";
        return found;
    }
};

TEST_F(DoubleAuthentication, CredentialsAreCheckedOnEveryRequest) {
    struct Case {
        const char* what;
        std::string query;
        std::string headers;
        bool admitted;
    };
    // Name and password are compared case-sensitively, and an access key admits nothing in this
    // mode.
    const Case cases[] = {
        {"the default account", "", basicHeader("viewer:pw"), true},
        {"wrong password", "", basicHeader("viewer:PW"), false},
        {"name in another case", "", basicHeader("Viewer:pw"), false},
        {"no credentials", "", "", false},
        {"an access key is no login", "?accesskey=" + engine->accessKeys().get().current, "", false},
    };
    for (const auto& c : cases) {
        const Reply reply = get("/index.html" + c.query, c.headers);
        if (c.admitted) {
            EXPECT_EQ(reply.status, 200) << c.what;
            EXPECT_TRUE(reply.has("svb_HTML_Title")) << c.what;
        } else {
            EXPECT_EQ(reply.status, 401) << c.what;
            // Every refusal carries the Basic challenge.
            EXPECT_EQ(reply.header("WWW-Authenticate"), "Basic realm=\"Morvena\"") << c.what;
            EXPECT_FALSE(reply.has("svb_HTML_Title")) << c.what;
        }
    }
    // The session of an admitted request gets no pass for the next one.
    const std::string id = get("/index.html", basicHeader("viewer:pw")).sessionCookie();
    ASSERT_FALSE(id.empty());
    // The cookie alone gets 401; with the credentials again it gets 200.
    EXPECT_EQ(get("/index.html", cookieHeader(id)).status, 401);
    EXPECT_EQ(get("/index.html", cookieHeader(id) + basicHeader("viewer:pw")).status, 200);
}

TEST_F(DoubleAuthentication, OnlyAnAdmittedRequestLogsItsSessionIn) {
    // A refused request still gets a session and its cookie, but that session is not logged in.
    const std::string refused = get("/index.html").sessionCookie();
    const std::string admitted = get("/index.html", basicHeader("viewer:pw")).sessionCookie();
    ASSERT_FALSE(refused.empty());
    ASSERT_FALSE(admitted.empty());
    EXPECT_FALSE(web->server().sessions().findSession(refused, "")->loggedIn());
    EXPECT_TRUE(web->server().sessions().findSession(admitted, "")->loggedIn());
}

TEST_F(DoubleAuthentication, AnAccountTakesEffectWhenTheListChanges) {
    // The "=" in the password shows it is taken whole, up to the end of the credentials.
    EXPECT_EQ(get("/index.html", basicHeader("guard:a=b")).status, 401);
    // The list is replaced while the engine runs, and the next request sees it.
    accounts->setEntries({{"viewer", "pw"}, {"guard", "a=b"}});
    EXPECT_EQ(get("/index.html", basicHeader("guard:a=b")).status, 200);
}

// With no accounts, every request gets an empty 200 and no challenge, with credentials or without.
TEST_F(DoubleAuthentication, WithoutAccountsEveryRequestGetsAnEmptyReply) {
    accounts->setEntries({});
    for (const std::string& headers : {std::string(), basicHeader("viewer:pw")}) {
        const Reply reply = get("/index.html", headers);
        EXPECT_EQ(reply.status, 200);
        EXPECT_TRUE(reply.body.empty());
        EXPECT_EQ(reply.header("WWW-Authenticate"), "");
    }
}

TEST_F(DoubleAuthentication, RepeatedFailuresLockTheAddressOutForAWhile) {
    // Four failures, one short of the default limit of five.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(get("/index.html", basicHeader("viewer:guess")).status, 401);
    // Requests without credentials are what a browser sends first: they do not count.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(get("/index.html").status, 401);
    // A success does not reset the count: the next failure is the fifth.
    EXPECT_EQ(get("/index.html", basicHeader("viewer:pw")).status, 200) << "not locked out yet";
    // The fifth failure starts the lock-out and writes its log line once.
    EXPECT_EQ(get("/index.html", basicHeader("viewer:guess")).status, 401);
    EXPECT_EQ(logLines("LOG: Too many failed logins"), "LOG: Too many failed logins from 127.0.0.1: further "
                                                       "attempts are refused for a while\n");

    // Locked out: even the right password is refused, and nothing more is logged.
    for (int i = 0; i < 3; ++i) {
        const Reply reply = get("/index.html", basicHeader("viewer:pw"));
        EXPECT_EQ(reply.status, 401);
        EXPECT_EQ(reply.header("WWW-Authenticate"), "Basic realm=\"Morvena\"");
    }
    // All failures came at one clock instant, so the 60 s lock-out still holds at 59 s and ends at
    // 60 s.
    clock.advance(std::chrono::seconds(59));
    EXPECT_EQ(get("/index.html", basicHeader("viewer:pw")).status, 401);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(get("/index.html", basicHeader("viewer:pw")).status, 200);
    const std::string lockOuts = logLines("LOG: Too many");
    // The whole test produces only one lock-out line.
    EXPECT_EQ(std::count(lockOuts.begin(), lockOuts.end(), '\n'), 1);

    // Failures spread wider than the window never add up to a lock-out.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(get("/index.html", basicHeader("viewer:guess")).status, 401);
        // With 31 s between failures, a 60 s window never holds more than two.
        clock.advance(std::chrono::seconds(31));
    }
    EXPECT_EQ(get("/index.html", basicHeader("viewer:pw")).status, 200);
}

TEST(LoginThrottleDefaults, FiveFailuresWithinAMinuteLockForAMinute) {
    const LoginThrottle::Limits limits;
    EXPECT_EQ(limits.maxFailures, 5);
    EXPECT_EQ(limits.window, std::chrono::seconds(60));
    EXPECT_EQ(limits.lockout, std::chrono::seconds(60));
    // The clock's starting time only has to be fixed; its value does not matter.
    ManualClock clock{WallTime(std::chrono::hours(1))};
    LoginThrottle throttle(clock, limits);
    // Failures one to four report no lock-out; the fifth, below, does.
    for (int i = 1; i < 5; ++i)
        EXPECT_FALSE(throttle.recordFailure("10.0.0.1")) << i;
    // Another address's state is looked up before and after the lock.
    EXPECT_FALSE(throttle.isLockedOut("10.0.0.2"));
    EXPECT_TRUE(throttle.recordFailure("10.0.0.1"));
    EXPECT_TRUE(throttle.isLockedOut("10.0.0.1"));
    EXPECT_FALSE(throttle.isLockedOut("10.0.0.2")) << "other addresses are not affected";
}

} // namespace
} // namespace sentrovel
