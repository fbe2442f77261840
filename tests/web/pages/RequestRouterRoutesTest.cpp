// The routes of an admitted session through real HTTP: pages built from the
// shipped templates, parameters, commands, the video page, files and refusals.
#include "RequestRouterFixture.h"
#include "support/WaitFor.h"

#include <sys/stat.h>

namespace sentrovel {
namespace {

using test::cookieHeader;
using test::readFile;
using test::Reply;
using test::writeFile;

class Routes : public test::RequestRouterFixture {
protected:
    void SetUp() override {
        start();
        session = admittedSession("&user=ann");
        ASSERT_FALSE(session.empty());
    }
};

// The root and "/index.html" must render the same template: no redirect (empty Location), lines
// ending in CRLF, and the same body for both within one session.
TEST_F(Routes, RootIsTheIndexPageWithCrLfLinesAndTheSiteNames) {
    const Reply reply = visit("/");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Location"), "");
    EXPECT_EQ(reply.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_TRUE(reply.body.starts_with("<!DOCTYPE html>\r\n<html lang=\"en-US\">\r\n"));
    EXPECT_EQ(reply.body.find("%%"), std::string::npos) << "every placeholder of the index is replaced";
    for (const char* name :
         {">Gate<", ">Yard<", ">Hall<", ">Roof<", "<strong>ann</strong>", "Sentrovel 1.0.43"})
        EXPECT_TRUE(reply.has(name)) << name;
    EXPECT_EQ(reply.body, visit("/index.html").body);
}

// Only the exact name "index.html" is rendered as a template. "Index.html" goes the file route
// instead: it is a 404 until such a file exists, and then it is sent raw, so "%%Version" stays as
// written.
TEST_F(Routes, TheIndexWrittenWithACapitalIsAFileOrNothing) {
    const Reply missing = visit("/Index.html");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "ERROR: The requested URL /Index.html was not found on this server.");

    writeFile(html() / "Index.html", "as it is: %%Version\n");
    const Reply file = visit("/Index.html");
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.body, "as it is: %%Version\n") << "a file is sent as it is, not as a template";
}

// The content type comes from the extension. ".css" and ".jpg" are known types, and ".txt" is not,
// so it gets application/octet-stream.
TEST_F(Routes, FilesGoOutWithTheTypeOfTheirExtension) {
    writeFile(html() / "style" / "site.css", "body{}");
    writeFile(html() / "notes.txt", "n");
    struct Case {
        const char* target;
        const char* type;
        std::string body;
    };
    const Case cases[] = {
        {"/style/site.css", "text/css; charset=utf-8", "body{}"},
        {"/blank_now.jpg", "image/jpeg", readFile(html() / "blank_now.jpg")},
        {"/notes.txt", "application/octet-stream", "n"},
    };
    for (const auto& c : cases) {
        const Reply reply = visit(c.target);
        EXPECT_EQ(reply.status, 200) << c.target;
        EXPECT_EQ(reply.header("Content-Type"), c.type) << c.target;
        EXPECT_EQ(reply.body, c.body) << c.target;
    }
    // "/request.html" is answered as plain text despite its ".html" extension, so it is a route of
    // its own and not a file.
    const Reply status = visit("/request.html");
    EXPECT_EQ(status.status, 200);
    EXPECT_EQ(status.header("Content-Type"), "text/plain; charset=utf-8");
}

// Every kind of reply carries the same three headers against sniffing and framing. This includes a
// 404 and the answer to a request sent without the session cookie.
TEST_F(Routes, NoReplyOfTheSiteGoesIntoAnotherSitesFrameOrIsTakenForAnotherType) {
    const std::pair<const char*, Reply> replies[] = {
        {"a page", visit("/")},
        {"a script", visit("/sentrovel.js")},
        {"a picture", visit("/snap.jpg?index=1")},
        {"not found", visit("/missing.html")},
        {"the status text", visit("/request.html")},
        {"a visitor without a key", get("/index.html")},
    };
    for (const auto& [what, reply] : replies) {
        EXPECT_EQ(reply.header("X-Content-Type-Options"), "nosniff") << what;
        EXPECT_EQ(reply.header("X-Frame-Options"), "DENY") << what;
        EXPECT_EQ(reply.header("Content-Security-Policy"), "frame-ancestors 'none'") << what;
        // HSTS must be absent because this server speaks plain HTTP.
        EXPECT_EQ(reply.header("Strict-Transport-Security"), "") << what << ": not over plain HTTP";
    }
}

// A name of the stored-snapshot form with no file behind it gets the blank picture with status
// 200. Any other missing name gets a 404.
TEST_F(Routes, AMissingStoredSnapshotIsTheBlankPictureAnUnknownFileIsNotFound) {
    const Reply snapshot = visit("/snapshot_1_20260102_030405.jpg");
    EXPECT_EQ(snapshot.status, 200);
    EXPECT_EQ(snapshot.body, readFile(html() / "blank_now.jpg"));

    // The path is percent-decoded before it goes into the error text. "%20" becomes a space, and
    // "%3C"/"%3E" become "<" and ">", which are then written as entities.
    const Reply unknown = visit("/no%20such%3Cpage%3E.html");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.body,
              "ERROR: The requested URL /no such&lt;page&gt;.html was not found on this server.")
        << "the path as received, escaped so it is never markup";
}

// Each target tries to reach files placed in the application folder or beside the snapshots
// folder. Every one must get the ordinary 404 text and never the file content.
TEST_F(Routes, PathsThatWouldLeaveTheirFolderAreNotFound) {
    writeFile(app() / "secret.txt", "SECRET");
    writeFile(data() / "Captures" / "secret_snapshot.jpg", "SECRET"); // beside the snapshots folder
    // An absolute path. Prefixed with "/", it gives a target that begins "//".
    const std::string secret = (app() / "secret.txt").string();
    const std::vector<std::string> targets = {
        "/../secret.txt",
        "/%2e%2e/secret.txt",
        "/%2E%2E%2Fsecret.txt",
        "/..%2fsecret.txt",
        "/..\\secret.txt",
        "/%5c..%5csecret.txt",
        "/style/../../secret.txt",
        "/" + secret,              // an absolute path after the leading "/"
        "/%2F" + secret.substr(1), // the same, encoded
        "/../secret_snapshot.jpg", // a snapshot name climbing out
        "/snapshot/../../secret.txt",
        "/.",
        "/style",
    };
    // This makes the style folder exist. That way "/style" names a real folder and must still be
    // refused, and "/style/../../secret.txt" starts from an existing folder.
    writeFile(html() / "style" / "x.css", "");
    for (const auto& target : targets) {
        const Reply reply = visit(target);
        EXPECT_EQ(reply.status, 404) << target;
        EXPECT_FALSE(reply.has("SECRET")) << target;
        EXPECT_TRUE(reply.body.starts_with("ERROR: The requested URL /")) << target;
    }
}

// The query is not part of the path, so all three targets have an empty path. The error text then
// shows two spaces between "URL" and "was".
TEST_F(Routes, AnEmptyTargetNamesNothing) {
    for (const char* target : {"", "?x=1", "?"}) {
        const Reply reply = visit(target);
        EXPECT_EQ(reply.status, 404) << target;
        EXPECT_EQ(reply.body, "ERROR: The requested URL  was not found on this server.") << target;
    }
}

// The session keeps its user name. A user parameter replaces it, an empty one clears it, and a
// request without one leaves it unchanged.
TEST_F(Routes, TheUserNameIsKeptClearedAndEscaped) {
    EXPECT_TRUE(visit("/index.html").has("<strong>ann</strong>")) << "kept in the session";
    EXPECT_TRUE(visit("/index.html?user=").has("<strong></strong>")) << "an empty user clears it";
    EXPECT_TRUE(visit("/index.html").has("<strong></strong>"));
    // The decoded name begins with the characters < b > & " '. Each of them must come out as an
    // entity, so no "<b>" tag reaches the page.
    const Reply escaped = visit("/index.html?user=%3Cb%3E%26%22%27%25%25Version");
    EXPECT_TRUE(escaped.has("<strong>&lt;b&gt;&amp;&quot;&#39;1.0.43</strong>")) << escaped.body;
    EXPECT_FALSE(escaped.has("<b>"));
}

// The scripts switch is a session setting. Each step below reads the page that the command itself
// produced, or the next page when no command is given.
TEST_F(Routes, ScriptsCommandsSwitchTheSessionsPages) {
    // The switch links to the command that turns it the other way, with that command's text as its title.
    const auto offered = [](const Reply& page, const std::string& command, const std::string& label) {
        return page.has("data-toggle=\"" + command + "\"") &&
               page.has("href=\"index.html?command=" + command + "\" title=\"" + label + "\"");
    };
    EXPECT_TRUE(offered(visit("/index.html"), "disablescripts", "svb_HTML_Disablescripts")) << "on at start";
    EXPECT_TRUE(
        offered(visit("/index.html?command=disablescripts"), "enablescripts", "svb_HTML_Enablescripts"));
    EXPECT_TRUE(offered(visit("/index.html"), "enablescripts", "svb_HTML_Enablescripts")) << "kept";
    // "DisableScripts" with capitals is not recognised, so scripts stay off from the step before.
    EXPECT_TRUE(
        offered(visit("/index.html?command=DisableScripts"), "enablescripts", "svb_HTML_Enablescripts"))
        << "commands are exact";
    EXPECT_TRUE(
        offered(visit("/index.html?command=enablescripts"), "disablescripts", "svb_HTML_Disablescripts"));
    // The site page follows the same setting. Off gives a bare body tag and an offer to switch on;
    // on gives the onload set-up call.
    visit("/index.html?command=disablescripts");
    const Reply site = visit("/site.html?index=1");
    EXPECT_TRUE(site.has("<body>")) << "no onload set-up while scripts are off";
    EXPECT_TRUE(site.has("command=enablescripts&amp;at=now\" title=\"svb_HTML_Enablescripts\""))
        << "the site page offers to switch them on";
    visit("/index.html?command=enablescripts");
    EXPECT_TRUE(visit("/site.html?index=1").has("<body onload=\"svf_setup()\">"));
    // A command sent to the video page is ignored, so scripts stay on.
    visit("/video.html?command=disablescripts&index=1");
    EXPECT_TRUE(offered(visit("/index.html"), "disablescripts", "svb_HTML_Disablescripts"))
        << "the video page takes no command";
}

TEST_F(Routes, VideoPageAddressFollowsLocalModeAndTheLastPublicAddress) {
    const Reply beforeCheck = visit("/video.html");
    EXPECT_TRUE(beforeCheck.has("src=\"http://:6001\"")) << "no public address yet";
    EXPECT_TRUE(beforeCheck.has("<h1 id=\"site-title\">Gate</h1>"));
    // Without an index the title and port are those of site 1 (Gate, 6001), yet the site link
    // carries the empty id as received.
    EXPECT_TRUE(beforeCheck.has("href=\"site.html?index=\"")) << "no index: an empty site id";
    EXPECT_EQ(beforeCheck.body.find("%%"), std::string::npos);

    // From here on, the non-local host is this address.
    engine->facts().setPublicAddress("203.0.113.7");
    struct Case {
        std::string target;
        std::string address;
        std::string title;
    };
    // local=1 switches the host to this address, and local=0 switches it back.
    const std::string local = engine->localIp();
    const Case cases[] = {
        {"/video.html?index=2", "http://203.0.113.7:6002", "Yard"},
        {"/video.html?index=2&local=1", "http://" + local + ":6002", "Yard"},
        {"/video.html?index=4", "http://" + local + ":6004", "Roof"}, // local mode stays in the session
        {"/video.html?index=0&local=0", "http://203.0.113.7:6000", "Unknown"},
        {"/video.html?index=7", "http://203.0.113.7:6007", "Unknown"},
        {"/video.html?index=-2", "http://203.0.113.7:5998", "Unknown"},
        {"/video.html?index=two", "http://203.0.113.7:6001", "Gate"},
    };
    for (const auto& c : cases) {
        const Reply reply = visit(c.target);
        EXPECT_EQ(reply.status, 200) << c.target;
        EXPECT_TRUE(reply.has("src=\"" + c.address + "\"")) << c.target;
        EXPECT_TRUE(reply.has("<h1 id=\"site-title\">" + c.title + "</h1>")) << c.target;
        EXPECT_TRUE(reply.has("<title>" + c.title + " - svb_HTML_Title</title>")) << c.target;
    }
    // The raw index text is written into data-site. Decoded, it would close the attribute and open
    // a script tag unless escaped.
    const Reply odd = visit("/video.html?index=%22%3E%3Cscript%3E");
    EXPECT_TRUE(odd.has("data-site=\"&quot;&gt;&lt;script&gt;\"")) << "the site id is escaped";
    EXPECT_FALSE(odd.has("<script>"));
}

// Logout renders its own page with the version and ends the session. The old cookie then leads
// back to the session-closed page.
TEST_F(Routes, LogoutEndsTheSession) {
    const Reply reply = visit("/logout.html");
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.has("svb_HTML_SessionClosed"));
    EXPECT_TRUE(reply.has("svb_HTML_PleaseClose"));
    EXPECT_TRUE(reply.has("Sentrovel 1.0.43"));
    EXPECT_FALSE(sessionLives(session));
    EXPECT_TRUE(visit("/index.html").has("svb_HTML_SessionClosed")) << "a key is needed again";
}

// The templates are removed one after another, so later requests run with several templates gone.
// Each reply only depends on its own template.
TEST_F(Routes, AMissingTemplateIsAServerErrorWithItsText) {
    for (const char* name : {"video.html", "index.html", "logout.html"}) {
        std::filesystem::remove(html() / name);
        const Reply reply = visit(std::string("/") + name);
        EXPECT_EQ(reply.status, 500) << name;
        EXPECT_NE(reply.body.find(name), std::string::npos) << reply.body;
    }
}

// Reading a FIFO would block until a writer appears, and "/dev/zero" never ends. A template must
// therefore be refused as "not a regular file" before it is read.
TEST_F(Routes, ATemplateThatIsNoRegularFileIsAServerErrorAndHoldsNoWorker) {
    std::filesystem::remove(html() / "index.html");
    ASSERT_EQ(::mkfifo((html() / "index.html").c_str(), 0600), 0);
    std::filesystem::remove(html() / "video.html");
    std::filesystem::create_symlink("/dev/zero", html() / "video.html");
    // More requests than there are workers: each is answered, none waits on the pipe or the device.
    for (int request = 0; request < 40; ++request) {
        // Even requests go to index.html (the FIFO) and odd ones to video.html (the link to
        // "/dev/zero").
        const char* name = request % 2 ? "video.html" : "index.html";
        const Reply reply = visit(std::string("/") + name);
        EXPECT_EQ(reply.status, 500) << name;
        EXPECT_EQ(reply.body, "Cannot open file \"" + (html() / name).string() + "\". not a regular file");
    }
}

// Four clients share one session cookie, and each sends 30 index requests plus a video request per
// step.
TEST_F(Routes, ConcurrentRequestsOfOneSessionEachSeeOneState) {
    // Several connections of one browser at once, switching scripts and user while pages are built.
    const auto client = [this](int number) {
        int inconsistent = 0;
        for (int i = 0; i < 30; ++i) {
            // Adding the client number makes neighbours send opposite commands at the same step.
            // For example, at i=0 client 0 enables and client 1 disables.
            const std::string command = (i + number) % 2 ? "disablescripts" : "enablescripts";
            const Reply page =
                test::httpGet(port, "/index.html?command=" + command + "&user=u" + std::to_string(number),
                              cookieHeader(session));
            const bool off = page.has("data-toggle=\"enablescripts\"");
            // A page counts as consistent when it is complete and its switch matches the command
            // of that same request. This means the command took effect and the page was built from
            // one state.
            const bool consistent = page.status == 200 && page.body.ends_with("</html>\r\n") &&
                                    page.has(off ? "command=enablescripts\"" : "command=disablescripts\"") &&
                                    off == (command == "disablescripts");
            inconsistent += consistent ? 0 : 1;
            // This interleaves video page builds with the index requests; its reply is not
            // checked.
            test::httpGet(port, "/video.html?index=" + std::to_string(number % 5), cookieHeader(session));
        }
        return inconsistent;
    };
    std::vector<std::future<int>> clients;
    for (int number = 0; number < 4; ++number)
        clients.push_back(std::async(std::launch::async, client, number));
    // The future is polled without blocking, and pending Qt events on this thread are handled
    // between polls, for at most 5 ms each pass.
    for (auto& result : clients) {
        while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(result.get(), 0);
    }
    EXPECT_TRUE(sessionLives(session));
}

// Texts that other programs write: site names in Monitor.ini, snapshot names, the
// public address the central server reports.
class TextFromOutside : public test::RequestRouterFixture {
protected:
    // The site list and a snapshot with a hostile name are written before start(), so they are in
    // place when the server starts. Site 1 is hostile and site 2 is ordinary.
    void SetUp() override {
        writeFile(data() / "Monitor.ini", "[Site1]\nName=" + hostileSite + "\n[Site2]\nName=Yard\n");
        writeFile(data() / "Captures" / "Snaps" / ("snapshot_1_" + hostileSnapshot + ".jpg"), "");
        start();
        session = admittedSession();
    }

    const std::string hostileSite = "<img src=x onerror=alert(document.cookie)>";
    const std::string escapedSite = "&lt;img src=x onerror=alert(document.cookie)&gt;";
    const std::string hostileSnapshot = "z\"><b>INJECTED";
    // The text the pages are expected to show as the position of the hostile snapshot, once
    // escaped.
    const std::string escapedPosition = "z&quot;&gt;&lt;b&gt;INJECTED.";
};

TEST_F(TextFromOutside, SiteNamesAreEscapedOnEveryPage) {
    for (const char* target : {"/index.html", "/video.html?index=1", "/site.html?index=1"}) {
        const Reply page = visit(target);
        EXPECT_EQ(page.status, 200) << target;
        EXPECT_TRUE(page.has(">" + escapedSite + "<")) << target;
        EXPECT_FALSE(page.has("<img src=x")) << target;
        EXPECT_TRUE(page.has(">Yard<")) << target << ": an ordinary name is as it was";
    }
}

// prevsnap steps onto the hostile snapshot, whose position appears in an attribute, an element and
// a picture source. prevday from there fails with a 500, and the error text must also carry the
// position escaped.
TEST_F(TextFromOutside, ASnapshotNameIsEscapedOnTheSitePageAndInTheErrorText) {
    const Reply site = visit("/site.html?index=1&command=prevsnap");
    EXPECT_TRUE(site.has("data-current=\"" + escapedPosition + "\"")) << site.body;
    EXPECT_TRUE(site.has("<time id=\"stamp\">" + escapedPosition + "</time>"));
    EXPECT_TRUE(site.has("src=\"snapshot_1_" + escapedPosition + ".jpg\""));
    EXPECT_FALSE(site.has("<b>INJECTED"));

    const Reply failed = visit("/site.html?index=1&command=prevday");
    EXPECT_EQ(failed.status, 500);
    EXPECT_TRUE(failed.has(escapedPosition)) << failed.body;
    EXPECT_FALSE(failed.has("<b>"));
}

// The picture itself is still sent with status 200. Only the position header is left empty.
TEST_F(TextFromOutside, AStrayNameIsNoPositionInAStepsHeader) {
    const Reply picture = visit("/snap.jpg?index=1&command=prevsnap");
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.header("X-Snapshot-Position"), "")
        << "only a plain time stamp or marker goes into a header";
}

TEST_F(TextFromOutside, TheVideoAddressIsEscaped) {
    engine->facts().setPublicAddress("\"><script>alert(1)</script>");
    const Reply page = visit("/video.html?index=2");
    EXPECT_TRUE(page.has("src=\"http://&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;:6002\"")) << page.body;
    EXPECT_FALSE(page.has("<script>alert"));
}

// There is no SetUp here, so each test starts the server with its own settings.
class SessionLimits : public test::RequestRouterFixture {};

// The first gridRows - 1 sessions (u0 … u19) take rows 1 to 20, so the last one, u20, finds no
// free row. It must still get its page.
TEST_F(SessionLimits, ASessionWithoutAGridRowIsServedAllTheSame) {
    start();
    std::vector<std::string> sessions;
    for (int i = 0; i < MainWindowState::gridRows; ++i)
        sessions.push_back(admittedSession("&user=u" + std::to_string(i)));
    const std::string last = sessions.back();
    ASSERT_FALSE(last.empty());
    const Reply reply = get("/index.html", cookieHeader(last));
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.has("<strong>u20</strong>"));
    // Column 1 of each row is compared with the last session's id.
    for (int row = 1; row < MainWindowState::gridRows; ++row)
        EXPECT_NE(engine->state().gridRow(row)[1], last) << "all 20 rows were taken before it came";
}

// With MaxSessions=2, a third visitor gets the session-closed page and no cookie, whether or not
// it brings a valid key. The two admitted sessions keep working.
TEST_F(SessionLimits, LoggedInViewersFillingTheTableKeepItANewcomerGetsTheSessionEndedPage) {
    start("MaxSessions=2\n");
    const std::string first = admittedSession(), second = admittedSession();
    const std::string withValidKey = "/index.html?accesskey=" + engine->accessKeys().get().current;
    for (const std::string& target : {std::string("/index.html"), withValidKey}) {
        const Reply reply = get(target);
        EXPECT_EQ(reply.status, 200) << target;
        EXPECT_TRUE(reply.has("svb_HTML_SessionClosed")) << target;
        EXPECT_TRUE(reply.sessionCookie().empty()) << target << ": answered without a session";
    }
    EXPECT_TRUE(sessionLives(first) && sessionLives(second));
    EXPECT_TRUE(get("/index.html", cookieHeader(first)).has("svb_HTML_Title"));
    const std::string warning = "WRN: " + tableFullText(2);
    // The memo line may appear after the reply, so the test polls and handles Qt events between
    // tries.
    EXPECT_TRUE(test::waitFor([&] {
        QCoreApplication::processEvents();
        return memoCount(warning) > 0;
    }));
    EXPECT_EQ(memoCount(warning), 1) << "said once for both newcomers";
}

// SessionTimeOut=0 turns sessions off. Even a valid key then gets status 200 with an empty body
// and no cookie.
TEST_F(SessionLimits, WithSessionsOffEveryRequestGetsTheDefaultReply) {
    start("SessionTimeOut=0\n");
    const Reply reply = get("/index.html?accesskey=" + engine->accessKeys().get().current);
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.body.empty());
    EXPECT_EQ(reply.header("Set-Cookie"), "");
}

} // namespace
} // namespace sentrovel
