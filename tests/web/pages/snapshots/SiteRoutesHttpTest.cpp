// The site page, the image request and the snapshot files, through the real
// engine, web server and router, with a real HTTP client on loopback.
#include "SnapshotFixture.h"
#include "accounts/LocalAccounts.h"
#include "core/Engine.h"
#include "core/HeadlessShell.h"
#include "lang/BuiltInConstants.h"
#include "lang/LanguageManager.h"
#include "support/FreePort.h"
#include "support/QtApp.h"
#include "support/WaitFor.h"
#include "web/pages/RequestRouter.h"
#include "web/server/WebServer.h"

#include <QCoreApplication>
#include <future>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each value the router puts into the site page, on a line of its own.
constexpr const char* siteTemplate = "snap=%%Snap\n"
                                     "size=%%WidthSnap x %%HeightSnap, %%WidthMap\n"
                                     "current=%%Current\n"
                                     "status=%%Status\n"
                                     "mode=%%CommandMode %%Lang_ControlMode\n"
                                     "scripts=%%CommandScripts %%Lang_ControlScripts\n"
                                     "body=<body%%ScriptMode>\n"
                                     "site=%%SiteId %%SiteName\n";

// Turns a reply built from siteTemplate into a map of its key=value lines. The split is at the
// first '=', so "body=<body onload=...>" keeps its inner '=' in the value; lines without '=' are
// skipped and a repeated key keeps its last value.
std::map<std::string, std::string> fieldsOf(const std::string& page) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        // Served pages come back with CRLF line ends (admitted() expects "index\r\n" for a file
        // written as "index\n"), and getline leaves the '\r' on each line.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (const auto equals = line.find('='); equals != std::string::npos)
            fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return fields;
}

using test::freePort;

// The parts of an answer the tests compare; a request that got no answer at all stays at status 0
// with everything empty.
struct Reply {
    int status = 0;
    std::string contentType, body;
    httplib::Headers headers;

    // Gives an empty string for a header the reply lacks, so a test can compare against the
    // expected text without checking presence first.
    std::string header(const std::string& name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

// One browser: keeps the session cookie the engine gave it.
class Browser {
public:
    // Each Browser owns a loopback client on the server's port and has no cookie until a reply
    // sets one.
    explicit Browser(unsigned short port) : port_(port), client_("127.0.0.1", port) {}
    // Moves are public while copying is private, so tab() is the only way to get a second Browser
    // sharing the cookie.
    Browser(Browser&&) = default;

    Reply get(const std::string& target) { return replyOf(client_.Get(target, headers())); }
    Reply head(const std::string& target) { return replyOf(client_.Head(target, headers())); }

    // Another tab: the same session, a request of its own.
    Browser tab() const { return *this; }

private:
    // Copies the port and the cookie but opens a fresh client, so the tab shares the session and
    // not the connection.
    Browser(const Browser& other)
        : port_(other.port_), client_("127.0.0.1", other.port_), cookie_(other.cookie_) {}

    // No Cookie header goes out before the server has set one, as on the admission request.
    httplib::Headers headers() const {
        httplib::Headers headers;
        if (!cookie_.empty())
            headers.emplace("Cookie", cookie_);
        return headers;
    }
    // A request that failed outright yields the default Reply; otherwise the cookie is refreshed
    // before the answer is copied out.
    Reply replyOf(const httplib::Result& result) {
        if (!result)
            return {};
        const std::string setCookie = result->get_header_value("Set-Cookie");
        if (!setCookie.empty())
            cookie_ = setCookie.substr(0, setCookie.find(';'));
        return {result->status, result->get_header_value("Content-Type"), result->body, result->headers};
    }

    unsigned short port_;
    httplib::Client client_;
    std::string cookie_;
};

// Each test gets a fresh temporary tree with the HTML templates and blank pictures. It also holds
// three stored snapshots of site 1 on 4 July 2026, at 10:00, 11:00 and 12:00, with their
// thumbnails, the live pictures of site 1 and a Monitor.ini naming sites 1 and 2. Tests may add,
// link or remove files before start(), and some change them while browsing.
class SiteRoutesOverHttp : public ::testing::Test {
protected:
    SiteRoutesOverHttp() {
        // browse() pumps Qt events, which needs this application object to exist first.
        test::qtApp();
        test::writeFile(html() / "site.html", siteTemplate);
        test::writeFile(html() / "index.html", "index\n");
        test::writeFile(html() / "logout.html", "logout\n");
        // The server answers a request for a missing picture with blank_now.jpg in snaps mode and
        // blank_thu.jpg in thumbs mode; the distinct contents let a test tell which one came.
        test::writeFile(html() / "blank_now.jpg", "BLANK NOW");
        test::writeFile(html() / "blank_thu.jpg", "BLANK THU");
        // A test wanting other capture folders calls setCaptureFolders again before start(),
        // writing Engine.ini anew with a new free port.
        setCaptureFolders(snaps(), web());
        // Stored pictures are named snapshot_<site>_<yyyyMMdd_hhmmss>.jpg, full size in the snaps
        // folder and under the same name in Thumb for the thumbnail; each file's contents name its
        // kind and stamp, so a reply shows which file was served.
        for (const char* stamp : {"20260704_100000", "20260704_110000", "20260704_120000"}) {
            const std::string name = "snapshot_1_" + std::string(stamp) + ".jpg";
            test::writeFile(snaps() / name, std::string("FULL ") + stamp);
            test::writeFile(snaps() / "Thumb" / name, std::string("THUMB ") + stamp);
        }
        // Live pictures sit in the web folder as snapshot_<site>_now.jpg and
        // snapshot_<site>_thu.jpg; only site 1 has them.
        test::writeFile(web() / "snapshot_1_now.jpg", "LIVE 1");
        test::writeFile(web() / "snapshot_1_thu.jpg", "LIVE THUMB 1");
        test::writeFile(data() / "Monitor.ini", "[Site1]\nName=Gate\n[Site2]\nName=Yard\n");
    }
    ~SiteRoutesOverHttp() override {
        if (webServer)
            webServer->setWebServerState(false);
    }

    // The folders Engine.ini names for the stored snapshots and the live pictures.
    void setCaptureFolders(const fs::path& snapsFolder, const fs::path& webFolder) {
        // The port is free when this is written; browsers later use the port the server reports as
        // bound, not this file.
        test::writeFile(data() / "Engine.ini", "[HTTP]\nHTTPServerPort=" + std::to_string(freePort()) +
                                                   "\n[General]\nCaptureSnapsPath=" + snapsFolder.string() +
                                                   "\nCaptureWebPath=" + webFolder.string() + "\n");
    }

    fs::path html() const { return folder / "app" / "HTML"; }
    // The data, snaps and web paths end in a slash, and Engine.ini gets the capture folders
    // exactly as these strings give them.
    fs::path data() const { return folder.path() / "data/"; }
    fs::path snaps() const { return folder.path() / "snaps/"; }
    fs::path web() const { return folder.path() / "web/"; }

    // Builds the parts in dependency order: the engine over the temporary folders and the fixed
    // clock, the accounts from its Engine.ini, the server over the engine and the router over all
    // three. The router becomes the server's handler, and the services reach the engine before
    // startUp(), which has to succeed and leave the server listening.
    void start() {
        EngineOptions options;
        options.folders = chooseAppFolders(folder.path() / "app/", data());
        // The clock stands at 13:00 on 4 July 2026, so today is the day of the stored snapshots
        // and all of them lie in the past.
        options.clock = &clock;
        engine = std::make_unique<Engine>(options, shell);
        accounts = std::make_unique<LocalAccounts>(engine->engineIni());
        webServer = std::make_unique<WebServer>(*engine);
        router = std::make_unique<RequestRouter>(*engine, *webServer, *accounts, html());
        webServer->setRequestHandler(*router);
        EngineServices services;
        services.webServer = webServer.get();
        services.language = &languages;
        services.localAccounts = accounts.get();
        engine->setServices(services);
        ASSERT_TRUE(engine->startUp());
        ASSERT_TRUE(webServer->server().active());
    }

    // Runs the browser on its own thread while this one runs the event loop, as the program does.
    template <typename Client> auto browse(Client client) {
        // The client runs on its own thread while this one processes Qt events in 5 ms slices.
        // get() is reached only once the result is ready, so the event loop keeps running while
        // the client waits, and an exception from the client is rethrown here.
        auto result = std::async(std::launch::async, std::move(client));
        while (result.wait_for(0s) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return result.get();
    }

    // A browser admitted with the current access key.
    Browser admitted() {
        // Asking for index.html with the engine's current access key admits the browser, and the
        // reply's Set-Cookie gives it the session that every later request carries.
        Browser browser(webServer->server().boundPort());
        EXPECT_EQ(browser.get("/index.html?accesskey=" + engine->accessKeys().get().current).body,
                  "index\r\n");
        return browser;
    }

    test::TempFolder folder;
    ManualClock clock{test::localTime(2026, 7, 4, 13, 0)};
    HeadlessShell shell;
    // The status and control texts the tests compare, such as "Last snapshot" or "Thumbs mode",
    // come from these built-in constants.
    LanguageManager languages{builtInConstantsResource(), [] { return 1033; }};
    std::unique_ptr<Engine> engine;
    std::unique_ptr<LocalAccounts> accounts;
    std::unique_ptr<WebServer> webServer;
    std::unique_ptr<RequestRouter> router;
};

// A site page request and the current, status and snap fields the page must show; rows run in
// order on one session, so each starts where the row before left the position.
struct SiteRow {
    const char* query;
    const char* current;
    const char* status;
    const char* snap;
};

TEST_F(SiteRoutesOverHttp, EveryCommandWithItsStatusText) {
    start();
    // From live, prevsnap walks 12:00, 11:00, 10:00 and then stays at 10:00, the oldest. Searching
    // 11:00 lands on 12:00 and 9:30 on 10:00, the next stored picture after the typed time, while
    // 12:30, after the last picture, goes live. A bad search keeps the position. nextday from
    // 10:00 goes live, and prevday from live goes to 10:00.
    const SiteRow rows[] = {
        {"index=1", "now", "Last snapshot", "snapshot_1_now.jpg"},
        {"index=1&command=prevsnap", "20260704_120000", "History", "snapshot_1_20260704_120000.jpg"},
        {"index=1&command=prevsnap", "20260704_110000", "History", "snapshot_1_20260704_110000.jpg"},
        {"index=1&command=prevsnap", "20260704_100000", "History", "snapshot_1_20260704_100000.jpg"},
        {"index=1&command=prevsnap", "20260704_100000", "History", "snapshot_1_20260704_100000.jpg"},
        {"index=1&command=nextsnap", "20260704_110000", "History", "snapshot_1_20260704_110000.jpg"},
        {"index=1&command=search&datetime=11%3A00", "20260704_120000", "Search succesful",
         "snapshot_1_20260704_120000.jpg"},
        {"index=1&command=search&datetime=25%3A00", "20260704_120000", "Error when searching",
         "snapshot_1_20260704_120000.jpg"},
        {"index=1&command=search&datetime=9%3A30+4%2F7%2F2026", "20260704_100000", "Search succesful",
         "snapshot_1_20260704_100000.jpg"},
        {"index=1&command=nextday", "now", "Last snapshot", "snapshot_1_now.jpg"},
        {"index=1&command=prevday", "20260704_100000", "History", "snapshot_1_20260704_100000.jpg"},
        {"index=1&command=search&datetime=12%3A30", "now", "Last snapshot", "snapshot_1_now.jpg"},
        {"index=1&command=nextsnap", "now", "Last snapshot", "snapshot_1_now.jpg"},
        {"index=1&command=prevsnap", "20260704_120000", "History", "snapshot_1_20260704_120000.jpg"},
        {"index=1&command=Prevsnap", "now", "Last snapshot", "snapshot_1_now.jpg"},
        {"index=1&command=disablescripts", "now", "Scripts Off", "snapshot_1_now.jpg"},
        {"index=1&command=enablescripts", "now", "Scripts On", "snapshot_1_now.jpg"},
        {"index=1&command=modethumbs", "thu", "Thumb mode", "snapshot_1_thu.jpg"},
        {"index=1&command=modesnaps", "now", "Snaps mode", "snapshot_1_now.jpg"},
        {"index=01&command=prevsnap", "20260704_120000", "History", "snapshot_01_20260704_120000.jpg"},
        {"index=2&command=prevsnap", "now", "Last snapshot", "snapshot_2_now.jpg"},
    };
    // A command the router does not know, here one that differs only in case, shows the live
    // picture; index=01 steps through site 1 yet names the picture as typed, and site 2, with no
    // stored pictures, stays live.
    browse([&] {
        Browser browser = admitted();
        for (const auto& row : rows) {
            const Reply reply = browser.get(std::string("/site.html?") + row.query);
            EXPECT_EQ(reply.status, 200) << row.query;
            auto fields = fieldsOf(reply.body);
            EXPECT_EQ(fields["current"], row.current) << row.query;
            EXPECT_EQ(fields["status"], row.status) << row.query;
            EXPECT_EQ(fields["snap"], row.snap) << row.query;
            // /request.html answers the session's last status text, so it has to match the page
            // just served.
            EXPECT_EQ(browser.get("/request.html").body, row.status)
                << "the status is kept for /request.html";
        }
        return 0;
    });
}

// Snaps mode shows a 640 x 480 picture with a 320 map, and thumbs mode shows 320 x 240 with 160.
// The mode and scripts fields offer the command that switches to the other state, with its label.
// The body tag calls svf_setup only while scripts are on.
TEST_F(SiteRoutesOverHttp, ModeAndScriptsShowOnThePage) {
    start();
    browse([&] {
        Browser browser = admitted();
        auto page = fieldsOf(browser.get("/site.html?index=1").body);
        EXPECT_EQ(page["size"], "640 x 480, 320");
        EXPECT_EQ(page["mode"], "modethumbs Thumbs mode");
        EXPECT_EQ(page["scripts"], "disablescripts Scripts Off");
        EXPECT_EQ(page["body"], "<body onload=\"svf_setup()\">");
        EXPECT_EQ(page["site"], "1 Gate");

        page = fieldsOf(browser.get("/site.html?index=1&command=modethumbs").body);
        EXPECT_EQ(page["size"], "320 x 240, 160");
        EXPECT_EQ(page["mode"], "modesnaps Snaps mode");

        // Site names come from Monitor.ini by index.
        page = fieldsOf(browser.get("/site.html?index=2&command=disablescripts").body);
        EXPECT_EQ(page["scripts"], "enablescripts Scripts On");
        EXPECT_EQ(page["body"], "<body>");
        EXPECT_EQ(page["site"], "2 Yard");
        EXPECT_EQ(page["current"], "thu") << "the mode stays with the session";
        return 0;
    });
}

// snap.jpg takes the same commands as the site page, moves the same session position and answers
// the bytes of the picture at the new position; its status then shows on /request.html.
TEST_F(SiteRoutesOverHttp, ImageRequestAnswersThePictureOfTheNewPosition) {
    start();
    browse([&] {
        Browser browser = admitted();
        Reply reply = browser.get("/snap.jpg?index=1&command=prevsnap");
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, "FULL 20260704_120000");
        EXPECT_EQ(browser.get("/request.html").body, "History");

        // Thumbs mode keeps the 12:00 position and serves its copy from the Thumb folder; a
        // request with no command returns the position to the live picture, here the live
        // thumbnail.
        EXPECT_EQ(browser.get("/snap.jpg?index=1&command=modethumbs").body, "THUMB 20260704_120000");
        EXPECT_EQ(browser.get("/snap.jpg?index=1").body, "LIVE THUMB 1");
        EXPECT_EQ(browser.get("/snap.jpg?index=1&command=modesnaps").body, "LIVE 1");

        reply = browser.get("/snap.jpg?index=2");
        EXPECT_EQ(reply.status, 200) << "no live picture of site 2: the default reply";
        EXPECT_EQ(reply.body, "");
        return 0;
    });
}

// Pictures asked for by file name: stored ones from the snaps folder, live ones from the web
// folder. Any name that matches no file, whether an unknown stamp or an index written as 01, gets
// the blank picture of the session's mode.
TEST_F(SiteRoutesOverHttp, SnapshotFilesAndTheBlankPictures) {
    start();
    browse([&] {
        Browser browser = admitted();
        Reply reply = browser.get("/snapshot_1_20260704_110000.jpg");
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, "FULL 20260704_110000");
        EXPECT_EQ(browser.get("/snapshot_1_now.jpg").body, "LIVE 1");
        EXPECT_EQ(browser.get("/snapshot_1_20260704_110001.jpg").body, "BLANK NOW");
        EXPECT_EQ(browser.get("/snapshot_01_now.jpg").body, "BLANK NOW");
        // Refused either way: as a missing picture or as no such file.
        reply = browser.get("/snapshot_1_/../../data/Engine.ini");
        EXPECT_TRUE(reply.status == 404 || reply.body == "BLANK NOW") << reply.status << " " << reply.body;
        EXPECT_EQ(reply.body.find("[HTTP]"), std::string::npos) << "no way out of the folders";

        // Once thumbs mode is set, stored names resolve in the Thumb folder, the thu name gives
        // the live thumbnail, and the now name no longer reaches the live picture.
        browser.get("/site.html?index=1&command=modethumbs");
        EXPECT_EQ(browser.get("/snapshot_1_20260704_110000.jpg").body, "THUMB 20260704_110000");
        EXPECT_EQ(browser.get("/snapshot_1_thu.jpg").body, "LIVE THUMB 1");
        EXPECT_EQ(browser.get("/snapshot_1_now.jpg").body, "BLANK THU")
            << "in thumbs mode now names a stored thumbnail";
        return 0;
    });
}

// Symbolic links are followed only while they resolve inside the folder they sit in; links out of
// the snaps, Thumb, web or HTML folder are answered as missing pictures or 404, and links within
// are served as their target.
TEST_F(SiteRoutesOverHttp, LinksOutOfTheServedFoldersLeadNowhere) {
    test::writeFile(folder / "secret.txt", "SECRET");
    const fs::path secret = folder / "secret.txt";
    // A link to the root, an absolute link to a file outside, and relative links that climb out,
    // spread over the served folders.
    fs::create_symlink("/", snaps() / "snapshotroot");
    fs::create_symlink(secret, snaps() / "snapshot_1_20260704_130000.jpg");
    fs::create_symlink("../../secret.txt", snaps() / "Thumb" / "snapshot_1_20260704_110000.jpg.out");
    fs::create_symlink(secret, web() / "snapshot_3_now.jpg");
    fs::create_symlink("../../secret.txt", html() / "secret.html");
    // Links that stay inside their folder.
    fs::create_symlink("snapshot_1_20260704_120000.jpg", snaps() / "snapshot_1_20260704_123000.jpg");
    fs::create_symlink("snapshot_1_now.jpg", web() / "snapshot_2_now.jpg");
    fs::create_symlink("blank_now.jpg", html() / "alias.jpg");
    start();
    browse([&] {
        Browser browser = admitted();
        struct Case {
            const char* target;
            int status;
            const char* body;
        };
        // Rows run in order on one session. The first prevsnap from live lands on 13:00, the
        // newest and a link out, so no picture comes. The next prevsnap moves to 12:30, whose link
        // points at the 12:00 picture, and serves it.
        const Case snapsMode[] = {
            {"/snapshotroot/etc/passwd", 200, "BLANK NOW"},
            {"/snapshot_1_20260704_130000.jpg", 200, "BLANK NOW"},
            {"/snapshot_3_now.jpg", 200, "BLANK NOW"},
            {"/secret.html", 404, "ERROR: The requested URL /secret.html was not found on this server."},
            {"/snap.jpg?index=3", 200, ""},
            {"/snap.jpg?index=1&command=prevsnap", 200, ""}, // the newest is the link out
            {"/snapshot_1_20260704_123000.jpg", 200, "FULL 20260704_120000"},
            {"/snapshot_2_now.jpg", 200, "LIVE 1"},
            {"/snap.jpg?index=1&command=prevsnap", 200, "FULL 20260704_120000"}, // through the link inside
            {"/alias.jpg", 200, "BLANK NOW"},
        };
        for (const Case& c : snapsMode) {
            const Reply reply = browser.get(c.target);
            EXPECT_EQ(reply.status, c.status) << c.target;
            EXPECT_EQ(reply.body, c.body) << c.target;
        }
        browser.get("/site.html?index=1&command=modethumbs");
        // A thumbnail-named link out of the Thumb folder gets the blank thumbnail, while the real
        // thumbnail of the same moment is served unchanged.
        EXPECT_EQ(browser.get("/snapshot_1_20260704_110000.jpg.out").body, "BLANK THU");
        EXPECT_EQ(browser.get("/snapshot_1_20260704_110000.jpg").body, "THUMB 20260704_110000");
        return 0;
    });
}

// The capture folders are reached through links, one absolute and one relative to the temporary
// folder, and both are read as usual.
TEST_F(SiteRoutesOverHttp, CaptureFoldersThatAreLinksThemselvesAreServed) {
    fs::create_symlink(snaps(), folder / "SnapsLink");
    fs::create_symlink("web", folder / "WebLink");
    setCaptureFolders(folder / "SnapsLink/", folder / "WebLink/");
    start();
    browse([&] {
        Browser browser = admitted();
        EXPECT_EQ(fieldsOf(browser.get("/site.html?index=1&command=prevsnap").body)["current"],
                  "20260704_120000");
        // The site page moved the session to 12:00, so the image request's prevsnap steps on to
        // 11:00: both routes share one position.
        EXPECT_EQ(browser.get("/snap.jpg?index=1&command=prevsnap").body, "FULL 20260704_110000");
        EXPECT_EQ(browser.get("/snapshot_1_20260704_100000.jpg").body, "FULL 20260704_100000");
        EXPECT_EQ(browser.get("/snapshot_1_now.jpg").body, "LIVE 1");
        browser.get("/site.html?index=1&command=modethumbs");
        EXPECT_EQ(browser.get("/snapshot_1_20260704_100000.jpg").body, "THUMB 20260704_100000");
        EXPECT_EQ(browser.get("/snap.jpg?index=1").body, "LIVE THUMB 1");
        return 0;
    });
}

// Named pipes stand where a stored picture, its thumbnail, a live picture and a page would be; the
// server has to answer them as missing without tying up a worker.
TEST_F(SiteRoutesOverHttp, AFifoNamedLikeAPictureIsNotThereAndHoldsNoWorker) {
    // Nobody ever writes into these: opening one to read would wait for good.
    for (const fs::path& fifo :
         {snaps() / "snapshot_1_20260704_130000.jpg", snaps() / "Thumb" / "snapshot_1_20260704_130000.jpg",
          web() / "snapshot_2_now.jpg", html() / "fifo.html"})
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << fifo;
    start();
    browse([&] {
        Browser browser = admitted();
        struct Case {
            const char* target;
            int status;
            const char* body;
        };
        // 13:00 is the newest stored moment, so prevsnap lands on a pipe and returns no picture,
        // and thumbs mode keeps that moment and again returns nothing; asked for by name, the pipe
        // gets the blank thumbnail.
        const Case cases[] = {
            {"/snapshot_1_20260704_130000.jpg", 200, "BLANK NOW"},
            {"/snapshot_2_now.jpg", 200, "BLANK NOW"},
            {"/snap.jpg?index=2", 200, ""},
            {"/snap.jpg?index=1&command=prevsnap", 200, ""},
            {"/fifo.html", 404, "ERROR: The requested URL /fifo.html was not found on this server."},
            {"/snap.jpg?index=1&command=modethumbs", 200, ""},
            {"/snapshot_1_20260704_130000.jpg", 200, "BLANK THU"},
        };
        for (const Case& c : cases) {
            const Reply reply = browser.get(c.target);
            EXPECT_EQ(reply.status, c.status) << c.target;
            EXPECT_EQ(reply.body, c.body) << c.target;
        }
        return 0;
    });
    EXPECT_TRUE(test::waitFor([&] { return webServer->server().connectionCount() == 0; }))
        << "every connection is done with";
    EXPECT_NO_THROW(webServer->server().stop()) << "no worker is left waiting";
}

// Pictures written after start() and after the page was served are found by the next step, and a
// deleted one is skipped: from 12:15, prevsnap goes past the removed 12:10 to 12:05, and nextsnap
// from 12:05 comes back to 12:15.
TEST_F(SiteRoutesOverHttp, APictureFinishedBeforeTheClickIsShown) {
    start();
    browse([&] {
        Browser browser = admitted();
        EXPECT_EQ(fieldsOf(browser.get("/site.html?index=1&command=prevsnap").body)["current"],
                  "20260704_120000");
        for (const char* stamp : {"20260704_120500", "20260704_121000", "20260704_121500"}) {
            test::writeFile(snaps() / ("snapshot_1_" + std::string(stamp) + ".jpg"), "new");
            EXPECT_EQ(fieldsOf(browser.get("/site.html?index=1&command=nextsnap").body)["current"], stamp);
        }
        fs::remove(snaps() / "snapshot_1_20260704_121000.jpg");
        EXPECT_EQ(fieldsOf(browser.get("/site.html?index=1&command=prevsnap").body)["current"],
                  "20260704_120500");
        EXPECT_EQ(fieldsOf(browser.get("/site.html?index=1&command=nextsnap").body)["current"],
                  "20260704_121500");
        fs::remove(snaps() / "snapshot_1_20260704_121500.jpg");
        EXPECT_EQ(fieldsOf(browser.get("/site.html?index=1&command=prevsnap").body)["current"], "now")
            << "from a picture that is gone and was the newest";
        return 0;
    });
}

// The image request needs the site template as well: without site.html both routes answer 500.
TEST_F(SiteRoutesOverHttp, WithoutTheSiteTemplateBothRoutesFail) {
    fs::remove(html() / "site.html");
    start();
    browse([&] {
        Browser browser = admitted();
        EXPECT_EQ(browser.get("/site.html?index=1").status, 500);
        EXPECT_EQ(browser.get("/snap.jpg?index=1").status, 500);
        return 0;
    });
}

TEST_F(SiteRoutesOverHttp, DayStepFromAPositionThatIsNoDateIsAServerError) {
    test::writeFile(snaps() / "snapshot_1_abc.jpg", "odd");
    start();
    browse([&] {
        Browser browser = admitted();
        EXPECT_EQ(fieldsOf(browser.get("/site.html?index=1&command=prevsnap").body)["current"], "abc.jpg")
            << "a name off the rule sorts before the live marker and is taken as a snapshot";
        // prevday cannot read a date from the "abc.jpg" position and answers 500; /request.html
        // keeps "History" from the step before.
        EXPECT_EQ(browser.get("/site.html?index=1&command=prevday").status, 500);
        EXPECT_EQ(browser.get("/request.html").body, "History");
        EXPECT_EQ(fieldsOf(browser.get("/site.html?index=1&command=disablescripts").body)["current"],
                  "abc.jpg")
            << "the failed step left the position alone";
        return 0;
    });
}

TEST_F(SiteRoutesOverHttp, WithoutTheMonitoringComponentEveryStepIsLiveAndPicturesAreBlank) {
    // Removing both capture folders and Monitor.ini before start() leaves the engine with no
    // pictures and no site names.
    fs::remove_all(snaps());
    fs::remove_all(web());
    fs::remove(data() / "Monitor.ini");
    start();
    browse([&] {
        Browser browser = admitted();
        for (const char* command : {"prevsnap", "nextsnap", "prevday", "nextday"}) {
            auto page = fieldsOf(browser.get(std::string("/site.html?index=1&command=") + command).body);
            EXPECT_EQ(page["current"], "now") << command;
            EXPECT_EQ(page["status"], "Last snapshot") << command;
            EXPECT_EQ(page["site"], "1 ") << "no site name";
        }
        EXPECT_EQ(browser.get("/snapshot_1_now.jpg").body, "BLANK NOW");
        EXPECT_EQ(browser.get("/snap.jpg?index=1").body, "");
        return 0;
    });
}

TEST_F(SiteRoutesOverHttp, TheShippedSitePageBuilds) {
    // The site.html from the source tree's HTML folder replaces the test template, and a prevsnap
    // page built from it must name the 12:00 picture.
    fs::copy_file(fs::path(SENTROVEL_SOURCE_DIR) / "HTML" / "site.html", html() / "site.html",
                  fs::copy_options::overwrite_existing);
    start();
    browse([&] {
        Browser browser = admitted();
        const Reply reply = browser.get("/site.html?index=1&command=prevsnap");
        EXPECT_EQ(reply.status, 200);
        EXPECT_NE(reply.body.find("snapshot_1_20260704_120000.jpg"), std::string::npos);
        EXPECT_EQ(reply.body.find("%%"), std::string::npos) << "every placeholder replaced";
        return 0;
    });
}

// Each tab says which picture it shows ("at"), and steps from there: a second tab's steps never
// move the first, a link names one moment, and the session's position follows the last step.
TEST_F(SiteRoutesOverHttp, AStepStartsFromThePlaceTheAddressNames) {
    start();
    // With at, a step starts from that moment and not from the session: from 11:00, prevsnap gives
    // 10:00 every time and nextsnap gives 12:00, a search for 10:30 lands on 11:00, and prevday
    // from 12:00 gives 10:00. An at that is no valid stamp (month 13, hour 25, markup or empty)
    // keeps the session at 11:00, says "Error when searching" and skips the command.
    const SiteRow rows[] = {
        {"index=1&at=20260704_110000", "20260704_110000", "History", "snapshot_1_20260704_110000.jpg"},
        {"index=1&at=20260704_110000&command=prevsnap", "20260704_100000", "History",
         "snapshot_1_20260704_100000.jpg"},
        // Again from the same place, though the session has moved on.
        {"index=1&at=20260704_110000&command=prevsnap", "20260704_100000", "History",
         "snapshot_1_20260704_100000.jpg"},
        {"index=1&at=20260704_110000&command=nextsnap", "20260704_120000", "History",
         "snapshot_1_20260704_120000.jpg"},
        {"index=1&at=20260704_120000&command=nextsnap", "now", "Last snapshot", "snapshot_1_now.jpg"},
        {"index=1&at=now&command=prevsnap", "20260704_120000", "History", "snapshot_1_20260704_120000.jpg"},
        {"index=1&at=20260704_110000&command=search&datetime=10%3A30", "20260704_110000", "Search succesful",
         "snapshot_1_20260704_110000.jpg"},
        {"index=1&at=20260704_120000&command=prevday", "20260704_100000", "History",
         "snapshot_1_20260704_100000.jpg"},
        // A moment whose picture is gone is still that moment.
        {"index=1&at=20260704_103000", "20260704_103000", "History", "snapshot_1_20260704_103000.jpg"},
        {"index=1&at=now", "now", "Last snapshot", "snapshot_1_now.jpg"},
        // An address that names no moment keeps the session's place and says so.
        {"index=1&at=20260704_110000", "20260704_110000", "History", "snapshot_1_20260704_110000.jpg"},
        {"index=1&at=garbage&command=prevsnap", "20260704_110000", "Error when searching",
         "snapshot_1_20260704_110000.jpg"},
        {"index=1&at=20261304_110000", "20260704_110000", "Error when searching",
         "snapshot_1_20260704_110000.jpg"},
        {"index=1&at=20260704_250000", "20260704_110000", "Error when searching",
         "snapshot_1_20260704_110000.jpg"},
        {"index=1&at=%3Cb%3E", "20260704_110000", "Error when searching", "snapshot_1_20260704_110000.jpg"},
        {"index=1&at=", "20260704_110000", "Error when searching", "snapshot_1_20260704_110000.jpg"},
        // Either live marker is the live picture of the session's mode.
        {"index=1&at=20260704_110000&command=modethumbs", "20260704_110000", "Thumb mode",
         "snapshot_1_20260704_110000.jpg"},
        {"index=1&at=now", "thu", "Last snapshot", "snapshot_1_thu.jpg"},
        {"index=1&at=thu&command=modesnaps", "now", "Snaps mode", "snapshot_1_now.jpg"},
        // Without "at", the session's own position, as before.
        {"index=1&command=prevsnap", "20260704_120000", "History", "snapshot_1_20260704_120000.jpg"},
        {"index=1", "now", "Last snapshot", "snapshot_1_now.jpg"},
    };
    browse([&] {
        Browser browser = admitted();
        for (const auto& row : rows) {
            const auto fields = fieldsOf(browser.get(std::string("/site.html?") + row.query).body);
            // fields.at throws when the page lacks a field; browse() rethrows it and the test
            // fails.
            EXPECT_EQ(fields.at("current"), row.current) << row.query;
            EXPECT_EQ(fields.at("status"), row.status) << row.query;
            EXPECT_EQ(fields.at("snap"), row.snap) << row.query;
            EXPECT_EQ(browser.get("/request.html").body, row.status) << "the session follows: " << row.query;
        }
        return 0;
    });
}

// Each tab passes its own position in at and reads the new one back from the X-Snapshot-Position
// header.
TEST_F(SiteRoutesOverHttp, TwoTabsOfOneSessionStepIndependently) {
    start();
    browse([&] {
        Browser first = admitted();
        Browser second = first.tab();
        auto step = [](Browser& tab, const std::string& at, const char* command) {
            return tab.get("/snap.jpg?index=1&at=" + at + "&command=" + command)
                .header("X-Snapshot-Position");
        };
        // Both start from live, so each first step lands on 12:00, the newest stored picture.
        std::string one = step(first, "now", "prevsnap"), two = step(second, "now", "prevsnap");
        EXPECT_EQ(one, "20260704_120000");
        EXPECT_EQ(two, "20260704_120000");
        two = step(second, two, "prevsnap");
        two = step(second, two, "prevsnap");
        EXPECT_EQ(two, "20260704_100000");
        one = step(first, one, "prevsnap");
        EXPECT_EQ(one, "20260704_110000") << "the first tab's step back from its own picture";
        one = step(first, one, "nextsnap");
        EXPECT_EQ(one, "20260704_120000") << "and forward again";
        return 0;
    });
}

TEST_F(SiteRoutesOverHttp, AStepsPictureCarriesItsPositionAndStatusInItsHead) {
    start();
    // After start(), 11:00 is deleted and a 10:30 picture added; the step back from 12:00 finding
    // 10:30 shows that the engine sees changes made after startup.
    fs::remove(snaps() / "snapshot_1_20260704_110000.jpg");
    test::writeFile(snaps() / "snapshot_1_20260704_103000.jpg", "FULL 20260704_103000");
    browse([&] {
        Browser browser = admitted();
        Reply reply = browser.get("/snap.jpg?index=1&at=20260704_120000&command=prevsnap");
        EXPECT_EQ(reply.body, "FULL 20260704_103000");
        EXPECT_EQ(reply.header("X-Snapshot-Position"), "20260704_103000");
        EXPECT_EQ(reply.header("X-Snapshot-Status"), "History");

        reply = browser.get("/snap.jpg?index=1&at=20260704_120000&command=nextsnap");
        EXPECT_EQ(reply.body, "LIVE 1");
        EXPECT_EQ(reply.header("X-Snapshot-Position"), "now");
        EXPECT_EQ(reply.header("X-Snapshot-Status"), "Last snapshot") << "as the client decodes it";

        // The head alone takes the same step and names the same place.
        reply = browser.head("/snap.jpg?index=1&at=20260704_103000&command=prevsnap");
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, "");
        EXPECT_EQ(reply.header("X-Snapshot-Position"), "20260704_100000");
        // The HEAD request moved the session too, so its status shows on /request.html.
        EXPECT_EQ(browser.get("/request.html").body, "History");

        // A moment whose picture is gone: no picture, but the place and status all the same.
        reply = browser.get("/snap.jpg?index=1&at=20260704_110000");
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, "");
        EXPECT_EQ(reply.header("X-Snapshot-Position"), "20260704_110000");
        EXPECT_EQ(reply.header("X-Snapshot-Status"), "History");
        return 0;
    });
}

// The calendar of a site: from the snapshot index, never a walk of the folder.
TEST_F(SiteRoutesOverHttp, TheTimelineTellsTheDaysTheHoursAndTheNeighbours) {
    // Adds site 1 pictures just before midnight on 1 June, at midnight and 09:00 on 3 July and at
    // 10:30 on 4 July, one picture of site 2, and a name with no time, which appears nowhere in
    // the answers.
    for (const char* stamp : {"20260601_235959", "20260703_000000", "20260703_090000", "20260704_103000"})
        test::writeFile(snaps() / ("snapshot_1_" + std::string(stamp) + ".jpg"), "FULL");
    test::writeFile(snaps() / "snapshot_2_20260705_080000.jpg", "OTHER SITE");
    test::writeFile(snaps() / "snapshot_1_stray.jpg", "NO TIME");
    start();
    browse([&] {
        Browser browser = admitted();
        // For 11:00, day is its date and days lists site 1's dates, sent only with days=1. hours
        // counts the day's pictures per hour: 2 at hour 10 for 10:00 and 10:30, and 1 each at 11
        // and 12. around lists nearby pictures in time order, with thumb true just for the moments
        // the fixture gave a Thumb copy.
        EXPECT_EQ(browser.get("/timeline.json?index=1&at=20260704_110000&days=1").body,
                  "{\"day\":\"20260704\",\"days\":[\"20260601\",\"20260703\",\"20260704\"],"
                  "\"hours\":[0,0,0,0,0,0,0,0,0,0,2,1,1,0,0,0,0,0,0,0,0,0,0,0],"
                  "\"around\":[{\"at\":\"20260703_000000\",\"thumb\":false},"
                  "{\"at\":\"20260703_090000\",\"thumb\":false},"
                  "{\"at\":\"20260704_100000\",\"thumb\":true},"
                  "{\"at\":\"20260704_103000\",\"thumb\":false},"
                  "{\"at\":\"20260704_110000\",\"thumb\":true},"
                  "{\"at\":\"20260704_120000\",\"thumb\":true}]}");
        const Reply reply = browser.get("/timeline.json?index=1&at=20260703_000000");
        EXPECT_EQ(reply.contentType, "application/json");
        EXPECT_EQ(reply.header("Cache-Control"), "no-store");
        EXPECT_EQ(reply.body.find("\"days\""), std::string::npos) << "the days only when asked for";
        // On 3 July the midnight and 09:00 pictures fill hours 0 and 9.
        EXPECT_NE(reply.body.find("\"hours\":[1,0,0,0,0,0,0,0,0,1,0"), std::string::npos) << reply.body;
        EXPECT_NE(reply.body.find("{\"at\":\"20260601_235959\",\"thumb\":false},{\"at\":\"20260703_000000\""),
                  std::string::npos)
            << "the picture itself among its neighbours: " << reply.body;
        // The live picture: today's hours, the newest pictures.
        const std::string live = browser.get("/timeline.json?index=1&at=now").body;
        // The live picture takes the clock's date as its day, and its neighbours run from 1 June
        // to 12:00, the newest.
        EXPECT_EQ(live.substr(0, 19), "{\"day\":\"20260704\",\"") << live;
        EXPECT_NE(live.find("\"around\":[{\"at\":\"20260601_235959\""), std::string::npos) << live;
        EXPECT_NE(live.find("{\"at\":\"20260704_120000\",\"thumb\":true}]}"), std::string::npos) << live;
        // No "at", or one that names no moment: the session's position.
        browser.get("/site.html?index=1&at=20260703_090000");
        EXPECT_EQ(browser.get("/timeline.json?index=1&at=%3Cscript%3E").body.substr(0, 19),
                  "{\"day\":\"20260703\",\"");
        // Site 2 without at uses the same session position, so its day is 3 July with no pictures
        // that day, while days and around give its one picture on 5 July.
        EXPECT_EQ(browser.get("/timeline.json?index=2&days=1").body,
                  "{\"day\":\"20260703\",\"days\":[\"20260705\"],\"hours\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
                  "0,0,0,0,"
                  "0,0,0,0],\"around\":[{\"at\":\"20260705_080000\",\"thumb\":false}]}");
        return 0;
    });
}

} // namespace
} // namespace sentrovel
