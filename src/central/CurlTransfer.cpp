#include "CurlTransfer.h"

#include <curl/curl.h>
#include <stdexcept>

namespace sentrovel {

namespace {

constexpr const char* userAgent = "Mozilla/3.0 (compatible; Indy Library)";
constexpr const char* acceptHeader = "Accept: text/html, */*";

void initialiseCurlOnce() {
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK)
        throw std::runtime_error("Cannot initialise the HTTP client library");
}

// Keeps the last status line: a 100 Continue line is followed by the real one.
std::size_t noteStatusLine(char* data, std::size_t size, std::size_t count, void* statusLine) {
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        auto& kept = *static_cast<std::string*>(statusLine);
        kept.assign(line);
        while (!kept.empty() && (kept.back() == '\r' || kept.back() == '\n'))
            kept.pop_back();
    }
    return size * count;
}

} // namespace

struct CurlTransfer::Handles {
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
};

std::pair<std::string, std::string> splitServerUrl(const std::string& ipServer) {
    const auto scheme = ipServer.find("://");
    const auto pathStart = ipServer.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (pathStart == std::string::npos)
        return {ipServer, ""};
    return {ipServer.substr(0, pathStart), ipServer.substr(pathStart)};
}

CurlTransfer::CurlTransfer(const TransferRequest& request) : handles_(std::make_unique<Handles>()) {
    initialiseCurlOnce();
    Handles& h = *handles_;
    h.multi = curl_multi_init();
    h.easy = curl_easy_init();
    if (h.multi == nullptr || h.easy == nullptr)
        throw std::runtime_error("Cannot create an HTTP client");
    h.headers = curl_slist_append(nullptr, acceptHeader);
    curl_easy_setopt(h.easy, CURLOPT_URL, request.serverUrl.c_str());
    curl_easy_setopt(h.easy, CURLOPT_REQUEST_TARGET, request.target.c_str());
    curl_easy_setopt(h.easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(h.easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h.easy, CURLOPT_USERAGENT, userAgent);
    curl_easy_setopt(h.easy, CURLOPT_HTTPHEADER, h.headers);
    curl_easy_setopt(h.easy, CURLOPT_FOLLOWLOCATION, 0L);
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
    curl_multi_add_handle(h.multi, h.easy);
}

CurlTransfer::~CurlTransfer() {
    Handles& h = *handles_;
    if (h.multi != nullptr && h.easy != nullptr)
        curl_multi_remove_handle(h.multi, h.easy);
    if (h.easy != nullptr)
        curl_easy_cleanup(h.easy);
    if (h.multi != nullptr)
        curl_multi_cleanup(h.multi);
    curl_slist_free_all(h.headers);
}

bool CurlTransfer::advance(std::chrono::milliseconds wait) {
    Handles& h = *handles_;
    if (h.ended)
        return true;
    int running = 0;
    CURLMcode code = curl_multi_perform(h.multi, &running);
    if (code == CURLM_OK && running > 0)
        code = curl_multi_poll(h.multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    if (code == CURLM_OK)
        code = curl_multi_perform(h.multi, &running);
    if (code != CURLM_OK) {
        h.ended = true;
        h.result = CURLE_FAILED_INIT;
        return true;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(h.multi, &queued)) {
        if (message->msg == CURLMSG_DONE) {
            h.ended = true;
            h.result = message->data.result;
            curl_easy_getinfo(h.easy, CURLINFO_RESPONSE_CODE, &h.status);
        }
    }
    return h.ended;
}

bool CurlTransfer::succeeded() const {
    const Handles& h = *handles_;
    return h.ended && h.result == CURLE_OK && h.status >= 200 && h.status < 300;
}

const std::string& CurlTransfer::body() const {
    return handles_->body;
}

std::string CurlTransfer::failureText() const {
    const Handles& h = *handles_;
    if (h.tooLarge)
        return "The reply is longer than " + std::to_string(maxReplySize) + " bytes";
    if (h.result == CURLE_OK)
        return h.statusLine.empty() ? "HTTP/1.1 " + std::to_string(h.status) : h.statusLine;
    return h.error[0] != '\0' ? std::string(h.error) : std::string(curl_easy_strerror(h.result));
}

} // namespace sentrovel
