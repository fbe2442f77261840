#pragma once

#include "WireClient.h"
#include "http/HttpRequest.h"
#include "http/HttpResponse.h"
#include "http/HttpServer.h"
#include "support/QtApp.h"

#include <future>
#include <gtest/gtest.h>

namespace sentrovel::test {

// A handler whose behaviour each test writes.
struct ScriptedHandler final : RequestHandler {
    std::function<void(HttpRequest&, HttpResponse&)> script;
    void handleGet(HttpRequest& request, HttpResponse& response) override {
        if (script)
            script(request, response);
    }
};

// A real server on a free port; this thread plays the main thread.
class ServerFixture : public ::testing::Test {
protected:
    ~ServerFixture() override { server.stop(); }

    void startServer(HttpServerConfig config = {}) {
        config.DefaultPort = 0;
        server.setRequestHandler(handler);
        server.start(config);
    }
    unsigned short port() const { return server.boundPort(); }

    // Runs a client on its own thread while this one serves the server's hand-offs.
    template <typename Client> auto onClient(Client client) {
        auto result = std::async(std::launch::async, std::move(client));
        serveUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return result.get();
    }
    bool serveUntil(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        return mainThread.serveUntil(done, std::chrono::steady_clock::now() + limit);
    }
    // One request on a fresh connection, read until the server closes it.
    std::string exchange(const std::string& request) {
        return onClient([this, request] {
            WireClient client(port());
            client.send(request);
            return client.readUntilClosed();
        });
    }

    QCoreApplication& application = qtApp(); // before the hand-off, whose wake-up needs the event loop
    ManualClock clock{WallTime(std::chrono::hours(24 * 365 * 50))};
    MainThreadSync mainThread;
    ScriptedHandler handler;
    HttpServer server{mainThread, clock};
};

} // namespace sentrovel::test
