// Arbitrary bytes through one connection's request loop: request line, headers,
// body, cookies, authorization, sessions and the reply.
#include "web/server/HttpConnection.h"
#include "web/server/TIdHTTPResponseInfo.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

using namespace sentrovel;

// The client's bytes arrive in pieces of a size the input chooses, with a
// pause (nothing arrived yet) after each; the replies go nowhere.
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
    bool write(std::string_view, std::string_view) override { return true; }

private:
    const std::uint8_t* data_;
    std::size_t size_, position_ = 0, piece_;
    bool paused_ = false;
};

// Uses every field the request offers, the way a page handler would.
class ReadingHandler final : public RequestHandler {
public:
    explicit ReadingHandler(TIdHTTPDefaultSessionList& sessions) : sessions_(sessions) {}
    void IdHTTPServerMainCommandGet(TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response) override {
        response.BodyText =
            request.Path + request.parameter("user") + request.header("Host") + request.AuthUser;
        for (const auto& value : request.cookieValues("IDHTTPSESSIONID"))
            sessions_.EndSession(value);
        if (request.parameter("login") == "1") {
            const SessionPtr session = sessions_.createSession(request.PeerAddress);
            session->setValue("UserName", request.AuthUser);
            response.ResponseCookies.push_back({"IDHTTPSESSIONID", session->SessionID, "/"});
        }
        if (request.Path == "/realm")
            response.BasicRealm = "Morvena";
        if (request.Path == "/boom")
            throw std::runtime_error(request.FormText);
    }

private:
    TIdHTTPDefaultSessionList& sessions_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static TIdHTTPDefaultSessionList sessions(SystemClock::instance());
    static ReadingHandler handler(sessions);
    HttpServerConfig config;
    config.limits.maxBodySize = 4096;
    MemoryStream stream(data + 1, size - 1, 1 + data[0] % 64);
    HttpConnection connection(stream, config, handler, &sessions, {"127.0.0.1", 50000});
    while (connection.serveArrived() == HttpConnection::Progress::WaitForInput) {
    }
    sessions.endAllSessions();
    return 0;
}
