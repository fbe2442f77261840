#pragma once

#include "LoginThrottle.h"
#include "SnapshotImageFile.h"
#include "WebPages.h"
#include "http/CompressedFiles.h"
#include "http/OpenFileCache.h"
#include "http/RequestHandler.h"
#include "http/WebSessionList.h"

#include <QObject>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace sentrovel {

class Engine;
class LocalAccounts;
class SnapshotFolderIndex;
class VideoRelay;
class WebServer;
struct SiteStepOutcome;

// The web site's request handler: attaches each request to its web session,
// admits it by access key (single authentication) or by a local account
// (double authentication), shows it in the sessions grid, and answers the
// pages, the snapshots, the sites' videos (through the relay) and the files of the HTML folder.
class RequestRouter final : public RequestHandler {
public:
    RequestRouter(Engine& engine, WebServer& webServer, LocalAccounts& accounts,
                  std::filesystem::path htmlFolder, LoginThrottle::Limits loginLimits = {});
    ~RequestRouter() override;

    void handleGet(HttpRequest& request, HttpResponse& response) override;

private:
    struct Visit; // one request in its session

    void serve(HttpRequest& request, HttpResponse& response);
    SessionPtr attachSession(HttpRequest& request, HttpResponse& response, Visit& visit);
    bool admit(HttpRequest& request, HttpResponse& response, Visit& visit);
    bool admitByAccessKey(HttpRequest& request, HttpResponse& response, Visit& visit);
    bool admitByAccount(HttpRequest& request, HttpResponse& response);
    void takeSessionValues(const HttpRequest& request, Visit& visit);
    void showInGrid(const HttpRequest& request, const Visit& visit);
    void route(HttpRequest& request, HttpResponse& response, Visit& visit);

    void logout(HttpResponse& response, Visit& visit);
    void indexPage(const HttpRequest& request, HttpResponse& response, Visit& visit);
    void videoPage(const HttpRequest& request, HttpResponse& response, const Visit& visit);
    void videoStream(const HttpRequest& request, HttpResponse& response, const Visit& visit);
    void siteRequest(const HttpRequest& request, HttpResponse& response, Visit& visit);
    void timeline(const HttpRequest& request, HttpResponse& response, const Visit& visit);
    void serveFile(const HttpRequest& request, std::string_view path, HttpResponse& response,
                   const Visit& visit);
    enum class SnapshotSent { Stored, Live, Blank }; // Blank: the blank picture, or nothing
    SnapshotSent sendSnapshot(std::string_view name, HttpResponse& response, const Visit& visit);
    bool sendThumbnail(std::string_view name, HttpResponse& response);

    LoginWay loginWay() const;
    std::string notFoundText() const;
    std::string siteName(int site) const;
    SiteNames siteNames() const;
    SnapshotFolders snapshotFolders() const;
    SnapshotFolderIndex& snapshotIndex();
    void logLine(std::string text);
    void logEvent(std::string text);

    Engine& engine_;
    WebServer& webServer_;
    LocalAccounts& accounts_;
    WebPages pages_;
    LoginThrottle throttle_;
    CompressedFiles compressedFiles_;
    OpenFileCache openFiles_;
    std::mutex indexMutex_;
    std::unique_ptr<SnapshotFolderIndex> snapshotIndex_; // made when the server starts, or by a request
    std::unique_ptr<VideoRelay> videoRelay_;
    QObject engineSignals_; // last: its connections go first, before what they use
};

} // namespace sentrovel
