#pragma once

#include "accounts/LocalAccounts.h"
#include "core/Engine.h"
#include "core/HeadlessShell.h"
#include "support/FreePort.h"
#include "support/HttpReply.h"
#include "support/QtApp.h"
#include "support/TempFolder.h"
#include "web/pages/RequestRouter.h"
#include "web/server/WebServer.h"

#include <QCoreApplication>
#include <algorithm>
#include <future>
#include <gtest/gtest.h>

namespace sentrovel::test {

namespace fs = std::filesystem;

// The templates shipped with the engine, next to the tests in the source tree.
inline fs::path shippedHtmlFolder() {
    return fs::path(SENTROVEL_SOURCE_DIR) / "HTML";
}

// The real engine with its real web server, local accounts and request router,
// as the program assembles them, in temporary folders, on a free loopback port.
// This thread is the main thread: it runs the Qt loop while a client waits.
class RequestRouterFixture : public ::testing::Test {
protected:
    RequestRouterFixture() {
        qtApp();
        fs::create_directories(html());
        fs::copy(shippedHtmlFolder(), html(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        writeFile(data() / "Installation.ini", "[Installation]\nInstallationId=I1\nCustomerId=C1\n"
                                               "CustomerKey=K1\nWebUser=viewer\nWebPassword=pw\nHostId=H1\n");
        writeFile(data() / "Monitor.ini", "[Site1]\nName=Gate\n[Site2]\nName=Yard\n[Site3]\nName=Hall\n"
                                          "[Site4]\nName=Roof\n");
    }
    ~RequestRouterFixture() override {
        if (web)
            web->setWebServerState(false);
    }

    fs::path app() const { return folder.path() / "app/"; }
    fs::path data() const { return folder.path() / "data/"; }
    fs::path html() const { return app() / "HTML"; }

    // Starts the engine with these lines added to Engine.ini (after [HTTP] with the port).
    void start(const std::string& httpLines = "", const std::string& otherSections = "",
               LoginThrottle::Limits limits = {}) {
        writeFile(data() / "Engine.ini", "[Admin]\nLog=1\n[HTTP]\nHTTPServerPort=" + std::to_string(port) +
                                             "\n" + httpLines + "[IPCheck]\nIPCheckActive=0\n" +
                                             otherSections);
        EngineOptions options;
        options.folders = chooseAppFolders(app(), data());
        options.clock = &clock;
        engine = std::make_unique<Engine>(options, shell);
        web = std::make_unique<WebServer>(*engine);
        accounts = std::make_unique<LocalAccounts>(engine->engineIni());
        router = std::make_unique<RequestRouter>(*engine, *web, *accounts, html(), limits);
        web->setRequestHandler(*router);
        EngineServices services;
        services.webServer = web.get();
        services.localAccounts = accounts.get();
        engine->setServices(services);
        ASSERT_TRUE(engine->startUp());
        ASSERT_TRUE(engine->state().webServerRunning());
    }

    // One request on a fresh connection; `target` is sent as written.
    Reply get(const std::string& target, const std::string& headerLines = "") {
        auto result =
            std::async(std::launch::async, [=, this] { return httpGet(port, target, headerLines); });
        while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return result.get();
    }

    // Admits a new session with the current key; its cookie.
    std::string admittedSession(const std::string& query = "") {
        const Reply reply = get("/index.html?accesskey=" + engine->accessKeys().get().current + query);
        EXPECT_EQ(reply.status, 200);
        EXPECT_TRUE(reply.has("svb_HTML_Title"));
        return reply.sessionCookie();
    }
    // One request with the cookie of `session`, and any further header lines.
    Reply visit(const std::string& target, const std::string& headerLines = "") {
        return get(target, cookieHeader(session) + headerLines);
    }
    // What an IP check does to the keys: the current one becomes the previous one.
    void renewKeys(const std::string& newKey) {
        engine->accessKeys().set({newKey, engine->accessKeys().get().current});
    }

    // Memo lines without their date-time stamps.
    std::vector<std::string> memo() const {
        std::vector<std::string> lines;
        for (const auto& line : engine->state().memoLines())
            lines.push_back(line.substr(line.find(" > ") + 3));
        return lines;
    }
    long memoCount(const std::string& line) const {
        const auto lines = memo();
        return std::count(lines.begin(), lines.end(), line);
    }
    bool sessionLives(const std::string& id) {
        return web->server().sessions().findSession(id, "") != nullptr;
    }

    TempFolder folder;
    unsigned short port = test::freePort();
    ManualClock clock{WallTime(std::chrono::hours(24 * 365 * 56))};
    HeadlessShell shell;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<WebServer> web;
    std::unique_ptr<LocalAccounts> accounts;
    std::unique_ptr<RequestRouter> router;
    std::string session; // the cookie of an admitted session, for visit()
};

} // namespace sentrovel::test
