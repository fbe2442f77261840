// Arbitrary bytes through one connection's request loop: request line, headers,
// body, cookies, authorization, sessions and the reply.
#include "http/HttpConnection.h"
#include "http/HttpResponse.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

using namespace sentrovel;

// The client's bytes arrive in pieces of a size the input chooses, with a
// pause (nothing arrived yet) after each; the replies go nowhere, in pieces of
// that size too, and every other write finds no room, so replies are parked.
class MemoryStream final : public ByteStream {
public:
    MemoryStream(const std::uint8_t* data, std::size_t size, std::size_t piece)
        : data_(data), size_(size), piece_(piece) {}
    Arrived readArrived(char* into, std::size_t capacity) override {
        paused_ = !paused_;
        if (paused_)
            return {Arrived::Kind::Nothing};
        if (position_ == size_)
            return {Arrived::Kind::Ended};
        const std::size_t count = std::min({capacity, piece_, size_ - position_});
        std::memcpy(into, data_ + position_, count);
        position_ += count;
        return {Arrived::Kind::Bytes, count};
    }
    Sent send(std::string_view first, std::string_view second, MoreFollows) override {
        full_ = !full_;
        if (full_)
            return {Sent::Kind::NoRoom};
        return {Sent::Kind::Bytes, std::min(first.size() + second.size(), piece_)};
    }

private:
    const std::uint8_t* data_;
    std::size_t size_, position_ = 0, piece_;
    bool paused_ = false;
    bool full_ = false;
};

// Uses every field the request offers, the way a page handler would. The
// request's accessors must take any request: a library error of theirs would
// reach the visitor as the text of a 500 reply, so it stops the run instead.
class ReadingHandler final : public RequestHandler {
public:
    explicit ReadingHandler(WebSessionList& sessions) : sessions_(sessions) {}
    void handleGet(HttpRequest& request, HttpResponse& response) override {
        try {
            read(request, response);
        } catch (const std::logic_error& error) {
            std::fprintf(stderr, "the request's fields failed: %s\n", error.what());
            std::abort();
        }
        if (request.Path == "/boom")
            throw std::runtime_error(request.FormText);
    }

private:
    void read(HttpRequest& request, HttpResponse& response) {
        response.BodyText =
            request.Path + request.parameter("user") + request.header("Host") + request.AuthUser;
        for (const auto& value : request.sessionCookieValues())
            sessions_.endSession(value);
        if (request.parameter("login") == "1") {
            const SessionPtr session = sessions_.createSession(request.PeerAddress);
            session->setValue("UserName", request.AuthUser);
            if (request.parameter("admit") == "1")
                session->markLoggedIn();
            response.ResponseCookies.push_back({"IDHTTPSESSIONID", session->SessionID, "/"});
        }
        if (request.Path == "/realm")
            response.BasicRealm = "Morvena";
    }

    WebSessionList& sessions_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static WebSessionList sessions(SystemClock::instance());
    // A small bound, so new sessions keep pushing old ones out.
    static const bool bounded = (sessions.configure(std::chrono::minutes(4), 4, {}), true);
    (void)bounded;
    static ReadingHandler handler(sessions);
    HttpServerConfig config;
    config.limits.maxBodySize = 4096;
    MemoryStream stream(data + 1, size - 1, 1 + data[0] % 64);
    HttpConnection connection(stream, config, handler, &sessions, {"127.0.0.1", 50000});
    while (connection.serveReady() != HttpConnection::Progress::Close) {
    }
    sessions.endAllSessions();
    return 0;
}
