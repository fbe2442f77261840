#pragma once

#include "LoginThrottle.h"
#include "SnapshotImageFile.h"
#include "WebPages.h"
#include "web/server/RequestHandler.h"
#include "web/server/TIdHTTPDefaultSessionList.h"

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
class WebServer;
struct SiteStepOutcome;

// The web site's request handler: attaches each request to its web session,
// admits it by access key (single authentication) or by a local account
// (double authentication), shows it in the sessions grid, and answers the
// pages, the snapshots and the files of the HTML folder.
class RequestRouter final : public RequestHandler {
public:
    RequestRouter(Engine& engine, WebServer& webServer, LocalAccounts& accounts,
                  std::filesystem::path htmlFolder, LoginThrottle::Limits loginLimits = {});
    ~RequestRouter() override;

    void IdHTTPServerMainCommandGet(TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response) override;

private:
    struct Visit; // one request in its session

    SessionPtr attachSession(TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response, Visit& visit);
    bool admit(TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response, Visit& visit);
    bool admitByAccessKey(TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response, Visit& visit);
    bool admitByAccount(TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response);
    void takeSessionValues(const TIdHTTPRequestInfo& request, Visit& visit);
    void showInGrid(const TIdHTTPRequestInfo& request, const Visit& visit);
    void route(TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response, Visit& visit);

    void logout(TIdHTTPResponseInfo& response, Visit& visit);
    void indexPage(const TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response, Visit& visit);
    void videoPage(const TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response, const Visit& visit);
    void siteRequest(const TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response, Visit& visit);
    void serveFile(const TIdHTTPRequestInfo& request, std::string_view path, TIdHTTPResponseInfo& response,
                   const Visit& visit);
    enum class SnapshotSent { Stored, Other }; // Other: a live picture, a blank or nothing
    SnapshotSent sendSnapshot(std::string_view name, TIdHTTPResponseInfo& response, const Visit& visit);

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
    std::mutex indexMutex_;
    std::unique_ptr<SnapshotFolderIndex> snapshotIndex_; // made at the first index or site page
};

} // namespace sentrovel
