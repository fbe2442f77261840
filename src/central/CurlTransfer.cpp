/*
 * Runs one HTTP GET on libcurl's multi interface without a thread of its own. The constructor sets
 * the easy handle's options and registers onSocket and onTimer, which map libcurl's wishes onto Qt
 * socket notifiers and a single-shot QTimer. When either fires, act passes the event to
 * curl_multi_socket_action and reads the completion message into ended, result and status. All
 * state lives in one heap Handles whose address the callbacks carry, and the accessors only read
 * it.
 */
#include "CurlTransfer.h"

#include "base/FailureReport.h"

#include <QSocketNotifier>
#include <QTimer>
#include <curl/curl.h>
#include <map>
#include <stdexcept>
#include <vector>

namespace sentrovel {

namespace {

constexpr const char* userAgent = "Mozilla/3.0 (compatible; Indy Library)";
constexpr const char* acceptHeader = "Accept: text/html, */*";

void initialiseCurlOnce() {
    // curl_global_init runs on the first construction only, and its result is kept, so after a
    // failure every later construction throws as well.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK)
        throw std::runtime_error("Cannot initialise the HTTP client library");
}

// Keeps the last status line: a 100 Continue line is followed by the real one.
std::size_t noteStatusLine(char* data, std::size_t size, std::size_t count, void* statusLine) {
    // libcurl hands over one header line per call, size * count bytes long and not
    // null-terminated.
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        auto& kept = *static_cast<std::string*>(statusLine);
        kept.assign(line);
        // Dropping the CR LF lets failureText return the line as it stands, for example "HTTP/1.1
        // 404 Not Found".
        while (!kept.empty() && (kept.back() == '\r' || kept.back() == '\n'))
            kept.pop_back();
    }
    return size * count;
}

} // namespace

struct CurlTransfer::Handles {
    // A socket's notifiers live as long as the transfer: libcurl may let a socket go
    // in the middle of a notifier's own signal, so they are switched off, never deleted then.
    struct SocketWatch {
        std::unique_ptr<QSocketNotifier> read, write;
    };

    Handles() = default;
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;
    // Also when the constructor failed half way. Removing the handle closes its connection.
    ~Handles() {
        if (multi != nullptr && easy != nullptr)
            curl_multi_remove_handle(multi, easy);
        if (easy != nullptr)
            curl_easy_cleanup(easy);
        if (multi != nullptr)
            curl_multi_cleanup(multi);
        curl_slist_free_all(headers);
    }

    static std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* self) {
        auto& h = *static_cast<Handles*>(self);
        // A reply is a line or two of text: a server sending without end must not fill the memory.
        if (h.body.size() + size * count > maxReplySize) {
            h.tooLarge = true;
            return 0;
        }
        h.body.append(data, size * count);
        return size * count;
    }

    // libcurl says which of a socket's events it waits for now.
    static int onSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
        auto& h = *static_cast<Handles*>(self);
        if (what == CURL_POLL_REMOVE) {
            h.retire(socket);
            return 0;
        }
        SocketWatch& watch = h.watches[socket];
        // Each direction is switched on or off on its own, and the CURL_CSELECT flag given here is
        // what act passes back for that direction.
        h.watch(watch.read, socket, QSocketNotifier::Read, (what & CURL_POLL_IN) != 0, CURL_CSELECT_IN);
        h.watch(watch.write, socket, QSocketNotifier::Write, (what & CURL_POLL_OUT) != 0, CURL_CSELECT_OUT);
        return 0;
    }

    // libcurl asks to be called back after `milliseconds` (-1: not at all).
    static int onTimer(CURLM*, long milliseconds, void* self) {
        auto& h = *static_cast<Handles*>(self);
        // A delay of 0 still goes through the loop: the timer fires on the loop's next pass.
        if (milliseconds < 0)
            h.timer.stop();
        else
            h.timer.start(static_cast<int>(milliseconds));
        return 0;
    }

    void watch(std::unique_ptr<QSocketNotifier>& notifier, curl_socket_t socket, QSocketNotifier::Type type,
               bool wanted, int event) {
        // An unwanted direction with no notifier needs nothing; an existing notifier is only
        // disabled, so it can be enabled again later.
        if (!wanted) {
            if (notifier)
                notifier->setEnabled(false);
            return;
        }
        if (!notifier) {
            notifier = std::make_unique<QSocketNotifier>(socket, type);
            // The lambda captures this. The notifiers are owned by watches or retired, so they
            // never outlive the Handles they call.
            QObject::connect(notifier.get(), &QSocketNotifier::activated,
                             [this, socket, event] { guardedCall([&] { act(socket, event); }); });
        }
        notifier->setEnabled(true);
    }

    void retire(curl_socket_t socket) {
        const auto found = watches.find(socket);
        if (found == watches.end())
            return;
        for (auto* notifier : {found->second.read.get(), found->second.write.get()})
            if (notifier)
                notifier->setEnabled(false);
        // The watch is moved to retired, not destroyed, so a notifier whose signal is being
        // delivered stays alive until the Handles goes.
        retired.push_back(std::move(found->second));
        watches.erase(found);
    }

    void act(curl_socket_t socket, int events) {
        int running = 0;
        // A failing call ends the transfer at once, and CURLE_FAILED_INIT makes failureText report
        // a libcurl error.
        if (curl_multi_socket_action(multi, socket, events, &running) != CURLM_OK) {
            ended = true;
            result = CURLE_FAILED_INIT;
            return;
        }
        int queued = 0;
        // Every queued message is read. With one easy handle in the multi handle, a DONE message
        // marks this transfer's end.
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                ended = true;
                result = message->data.result;
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            }
        }
    }

    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    std::string body;
    std::string statusLine;
    bool tooLarge = false;
    bool ended = false;
    CURLcode result = CURLE_OK;
    long status = 0;
    QTimer timer;
    std::map<curl_socket_t, SocketWatch> watches;
    std::vector<SocketWatch> retired;
};

std::pair<std::string, std::string> splitServerUrl(const std::string& ipServer) {
    const auto scheme = ipServer.find("://");
    const auto pathStart = ipServer.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (pathStart == std::string::npos)
        return {ipServer, ""};
    return {ipServer.substr(0, pathStart), ipServer.substr(pathStart)};
}

// If the body throws, the already built handles_ is destroyed, so ~Handles frees whatever was
// created.
CurlTransfer::CurlTransfer(const TransferRequest& request) : handles_(std::make_unique<Handles>()) {
    initialiseCurlOnce();
    Handles& h = *handles_;
    h.multi = curl_multi_init();
    h.easy = curl_easy_init();
    if (h.multi == nullptr || h.easy == nullptr)
        throw std::runtime_error("Cannot create an HTTP client");
    h.headers = curl_slist_append(nullptr, acceptHeader);
    curl_easy_setopt(h.easy, CURLOPT_URL, request.serverUrl.c_str());
    // The request line carries target exactly as given, instead of a path libcurl would build from
    // the URL.
    curl_easy_setopt(h.easy, CURLOPT_REQUEST_TARGET, request.target.c_str());
    curl_easy_setopt(h.easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(h.easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h.easy, CURLOPT_USERAGENT, userAgent);
    curl_easy_setopt(h.easy, CURLOPT_HTTPHEADER, h.headers);
    curl_easy_setopt(h.easy, CURLOPT_FOLLOWLOCATION, 0L);
    // An empty proxy and "*" for no-proxy keep the proxy environment variables from being used.
    curl_easy_setopt(h.easy, CURLOPT_PROXY, "");
    curl_easy_setopt(h.easy, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(h.easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h.easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h.easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
    curl_easy_setopt(h.easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeout.count()));
    curl_easy_setopt(h.easy, CURLOPT_ERRORBUFFER, h.error);
    curl_easy_setopt(h.easy, CURLOPT_WRITEFUNCTION, Handles::appendBody);
    curl_easy_setopt(h.easy, CURLOPT_WRITEDATA, &h);
    curl_easy_setopt(h.easy, CURLOPT_HEADERFUNCTION, noteStatusLine);
    curl_easy_setopt(h.easy, CURLOPT_HEADERDATA, &h.statusLine);
    h.timer.setSingleShot(true);
    // CURL_SOCKET_TIMEOUT with no events tells libcurl that its deadline has passed.
    h.timer.callOnTimeout([&h] { guardedCall([&h] { h.act(CURL_SOCKET_TIMEOUT, 0); }); });
    curl_multi_setopt(h.multi, CURLMOPT_SOCKETFUNCTION, Handles::onSocket);
    curl_multi_setopt(h.multi, CURLMOPT_SOCKETDATA, &h);
    curl_multi_setopt(h.multi, CURLMOPT_TIMERFUNCTION, Handles::onTimer);
    curl_multi_setopt(h.multi, CURLMOPT_TIMERDATA, &h);
    // libcurl answers through the timer callback: the transfer begins once the event loop runs.
    if (curl_multi_add_handle(h.multi, h.easy) != CURLM_OK)
        throw std::runtime_error("Cannot start an HTTP request");
}

CurlTransfer::~CurlTransfer() = default;

bool CurlTransfer::ended() const {
    return handles_->ended;
}

bool CurlTransfer::succeeded() const {
    const Handles& h = *handles_;
    // A 302 fails here, since redirects are not followed; a 204 with an empty body succeeds.
    return h.ended && h.result == CURLE_OK && h.status >= 200 && h.status < 300;
}

const std::string& CurlTransfer::body() const {
    return handles_->body;
}

std::string CurlTransfer::failureText() const {
    const Handles& h = *handles_;
    // This is checked first because an oversized reply ends with a write error, whose text would
    // not say why.
    if (h.tooLarge)
        return "The reply is longer than " + std::to_string(maxReplySize) + " bytes";
    if (h.result == CURLE_OK)
        return h.statusLine.empty() ? "HTTP/1.1 " + std::to_string(h.status) : h.statusLine;
    return h.error[0] != '\0' ? std::string(h.error) : std::string(curl_easy_strerror(h.result));
}

} // namespace sentrovel
