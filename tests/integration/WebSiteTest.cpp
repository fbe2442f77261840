// The remote users' web site of the real program, reached the way a remote
// user reaches it: through the link the central server (its simulator) lists.
#include "support/SimProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::accepts;
using test::basicHeader;
using test::EngineProcess;
using test::freePort;
using test::httpGet;
using test::Reply;
using test::targetOf;
using test::TempFolder;
using test::waitFor;
using test::writeFile;

// Returns the text after the first accesskey= up to the next & or to the end. For
// "/index.html?accesskey=abc&x=1", at points at a, find('&', at) finds the &, and the result is
// abc; with no & after it, find gives npos and substr takes the rest.
std::string keyOf(const std::string& link) {
    const auto at = link.find("accesskey=") + 10;
    return link.substr(at, link.find('&', at) - at);
}

// The program with its web server on a free port and its IP checks going to the simulator.
class WebSite : public ::testing::Test {
protected:
    // Writes the three settings files and starts the program. httpLines is spliced into the [HTTP]
    // section, and ipCheckPeriodMs fills all four IP periods alike, so every run, success or
    // failure, is followed by the same wait.
    void launch(const std::string& httpLines, long ipCheckPeriodMs = 600000) {
        const fs::path data = folder / "xdg/Morvena";
        fs::create_directories(folder / "runtime");
        writeFile(data / "Installation.ini", "[Installation]\nInstallationId=WEB-1\nCustomerId=C1\n"
                                             "CustomerKey=K1\nWebUser=viewer\nWebPassword=pw\nHostId=H1\n");
        writeFile(data / "Monitor.ini", "[Site1]\nName=Entrance\n[Site2]\nName=Car park\n"
                                        "[Site3]\nName=Warehouse\n[Site4]\nName=Office\n");
        const std::string period = std::to_string(ipCheckPeriodMs);
        writeFile(data / "Engine.ini",
                  "[General]\nLanguage=1033\n[HTTP]\nHTTPServerPort=" + std::to_string(enginePort) + "\n" +
                      httpLines + "[IPCheck]\nIPServer=" + sim.url() + "\nIPCheckPeriod=" + period +
                      "\nIPCheckUpdatePeriod=" + period + "\nIPCheckRetryPeriod=" + period +
                      "\nIPCheckExceptionPeriod=" + period + "\n");
        engine = std::make_unique<EngineProcess>(
            EngineProcess::Options{SENTROVEL_BINARY,
                                   folder / "xdg",
                                   folder / "runtime",
                                   {"--message-poll-ms", "100", "--ip-period-floor-ms", "10"},
                                   {}});
        // Waits until the engine's port accepts connections, so requests made after launch do not
        // race the server's start.
        ASSERT_TRUE(waitFor([this] { return accepts(enginePort); })) << "the engine's web server";
    }
    Reply get(const std::string& target, const std::string& headers = "") {
        return httpGet(enginePort, target, headers);
    }

    // folder is declared first, so it exists before sim is built with a path under it; enginePort
    // is picked before sim, which is told that port.
    TempFolder folder;
    unsigned short enginePort = freePort();
    test::SimProcess sim{folder / "sim", {"--engine-port", std::to_string(enginePort)}};
    // Empty until launch; each test calls launch exactly once.
    std::unique_ptr<EngineProcess> engine;
};

// Follows the simulator's link, checks that the index lists all four sites from Monitor.ini, then
// uses its session cookie for a video page, an image and logout.
TEST_F(WebSite, TheCentralServersLinkOpensTheIndexAndTheSessionBrowsesOn) {
    launch("");
    const std::string link = sim.engineLinkAfterCheckIn();
    // rfind with position 0 only matches at the start, so this checks that the link begins with
    // the loopback address, the engine port and accesskey.
    ASSERT_EQ(link.rfind("http://127.0.0.1:" + std::to_string(enginePort) + "/index.html?accesskey=", 0), 0u)
        << link;
    const Reply index = get(targetOf(link));
    ASSERT_EQ(index.status, 200) << index.body;
    // Site names are matched between > and <, so only whole element texts count.
    for (const char* text : {"<title>Direct video surveillance</title>", "<strong>guest</strong>",
                             ">Entrance<", ">Car park<", ">Warehouse<", ">Office<", "Sentrovel 1.0.43"})
        EXPECT_TRUE(index.has(text)) << text;
    const std::string session = index.sessionCookie();
    ASSERT_FALSE(session.empty());
    const std::string cookie = "Cookie: IDHTTPSESSIONID=" + session + "\r\n";

    // The simulator sees the engine at 127.0.0.1: that is the public address of the video.
    const Reply video = get("/video.html?index=2", cookie);
    // index=2 selects Car park, which is Site2 in Monitor.ini.
    EXPECT_TRUE(video.has("src=\"http://127.0.0.1:6002\"")) << video.body;
    EXPECT_TRUE(video.has("<h1 id=\"site-title\">Car park</h1>"));
    EXPECT_TRUE(video.has("Realtime video"));

    const Reply image = get("/blank_thu.jpg", cookie);
    EXPECT_EQ(image.status, 200);
    EXPECT_EQ(image.header("Content-Type"), "image/jpeg");

    const Reply logout = get("/logout.html", cookie);
    EXPECT_TRUE(logout.has("Session ended"));
    // The cookie is still sent after logout, and it now gets the ended page instead of the index.
    EXPECT_TRUE(get("/index.html", cookie).has("Session ended")) << "the session is over";
}

// With every period at 1500 ms, each check renews the key. first, one change old when second
// appears, must still work; after the next change it is two old and ends the session, while
// second, now one old, still works.
TEST_F(WebSite, AKeyIsHonouredUntilTwoIpChecksLater) {
    launch("", 1500);
    const std::string first = keyOf(sim.engineLinkAfterCheckIn());
    std::string second;
    // The lambda stores each fetched key in second, so when the wait ends second holds the newest
    // key.
    ASSERT_TRUE(waitFor([&] { return (second = keyOf(sim.engineLink())) != first; }, 10s));
    EXPECT_TRUE(get("/index.html?accesskey=" + first).has("<title>Direct video surveillance</title>"))
        << "one check old";
    // This session is admitted with second and used again at the end, after two key changes have
    // made first unusable.
    const std::string admitted = get("/index.html?accesskey=" + second).sessionCookie();
    ASSERT_TRUE(waitFor([&] { return keyOf(sim.engineLink()) != second; }, 10s));
    EXPECT_TRUE(get("/index.html?accesskey=" + first).has("Session ended")) << "two checks old";
    EXPECT_TRUE(get("/index.html?accesskey=" + second).has("<title>Direct video surveillance</title>"));
    EXPECT_TRUE(get("/index.html", "Cookie: IDHTTPSESSIONID=" + admitted + "\r\n")
                    .has("<title>Direct video surveillance</title>"))
        << "an admitted session needs no key";
}

TEST_F(WebSite, DoubleAuthenticationAsksForTheInstallationsAccount) {
    // AuthMode=1 in [HTTP] makes the site demand Basic credentials; only WebUser and WebPassword
    // from Installation.ini pass.
    launch("AuthMode=1\n");
    const Reply challenge = get("/index.html");
    EXPECT_EQ(challenge.status, 401);
    EXPECT_EQ(challenge.header("WWW-Authenticate"), "Basic realm=\"Morvena\"");
    EXPECT_EQ(get("/index.html", basicHeader("viewer:wrong")).status, 401);
    // With the right credentials and user=viewer, the page names viewer instead of guest.
    const Reply index = get("/?user=viewer", basicHeader("viewer:pw"));
    EXPECT_EQ(index.status, 200);
    EXPECT_TRUE(index.has("<strong>viewer</strong>"));
}

} // namespace
} // namespace sentrovel
