#include "RequestRouter.h"

#include "DisplayMode.h"
#include "IntegerText.h"
#include "PictureTimes.h"
#include "SiteStep.h"
#include "SiteTimeline.h"
#include "SiteVideo.h"
#include "SnapshotFolderIndex.h"
#include "SnapshotNaming.h"
#include "accounts/LocalAccounts.h"
#include "base/ConstantTime.h"
#include "base/DateTimeText.h"
#include "base/HiddenSecrets.h"
#include "base/TextArguments.h"
#include "core/Engine.h"
#include "core/MonitorFiles.h"
#include "http/ContentType.h"
#include "http/FolderPath.h"
#include "http/HttpCaching.h"
#include "http/HttpRequest.h"
#include "http/HttpResponse.h"
#include "http/ReplyStream.h"
#include "http/UrlDecoding.h"
#include "http/WebSession.h"
#include "web/server/SessionValueNames.h"
#include "web/server/WebServer.h"
#include "web/video/NoVideoPicture.h"
#include "web/video/VideoRelay.h"

#include <algorithm>

namespace sentrovel {

namespace fs = std::filesystem;

namespace {

constexpr const char* basicRealm = "Morvena";
// Stored and live thumbnails by this prefix, whatever the session's display mode.
constexpr std::string_view thumbnailPrefix = "thumbs/";

// On every reply of the site: no other site shows our pages in a frame of its own (where a
// click meant for it would land on our buttons), and no browser takes a file for another type
// than the one it is sent as (a snapshot run as a script, say).
void addPageProtection(HttpResponse& response) {
    response.ExtraHeaders.emplace_back("X-Content-Type-Options", "nosniff");
    response.ExtraHeaders.emplace_back("X-Frame-Options", "DENY");
    response.ExtraHeaders.emplace_back("Content-Security-Policy", "frame-ancestors 'none'");
}

// The request as received, but for its keys, passwords and cookies: the log says they were
// there, never what they were, since whoever may read the log may not have the right to use them.
std::string headerTrace(const HttpRequest& request) {
    std::string trace = withSecretParametersHidden(request.RequestLine) + "\r\n";
    for (const auto& line : request.HeaderLines)
        trace += headerLineForLog(line) + "\r\n";
    return trace;
}

// A reply that offered no validator is never kept: a page or a step moves the session, and a
// blank stands in for a picture only until it is there, so none may be shown again unasked.
void forbidStoringUnlessValidated(HttpResponse& response) {
    for (const auto& [name, value] : response.ExtraHeaders)
        if (name == "Cache-Control")
            return;
    response.ExtraHeaders.emplace_back("Cache-Control", "no-store");
}

bool isPlainPosition(std::string_view position) {
    return !position.empty() && std::all_of(position.begin(), position.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '_';
    });
}

// The video route: through it a site's video comes over the engine's own port, under its login.
constexpr std::string_view videoStreamPath = "/video.mjpg";
VideoRelayConfig videoRelayConfig(const Engine& engine, const fs::path& htmlFolder) {
    VideoRelayConfig config;
    config.basePort = engine.options().videoBasePort;
    // An installation file, in the language of the pages when it is shown.
    config.noVideoPicture = [&engine, htmlFolder] {
        return noVideoPicture(htmlFolder, engine.pageLanguageTag());
    };
    return config;
}

// Pages are built in UTF-8, whatever the language's code page, and say so.
void replyWithPage(HttpResponse& response, std::string page) {
    response.setStatusCode(200);
    response.BodyStream = textBody(std::move(page));
    response.ContentType = "text/html; charset=utf-8";
}

} // namespace

struct RequestRouter::Visit {
    SessionPtr session;
    std::string sessionId;
    std::string userName;
    std::optional<int> gridRow; // none: the session found no free row in the sessions grid
    bool localMode = false;
    bool scriptsOn = true;
    DisplayMode mode = DisplayMode::Snaps;
};

RequestRouter::RequestRouter(Engine& engine, WebServer& webServer, LocalAccounts& accounts,
                             fs::path htmlFolder, LoginThrottle::Limits loginLimits)
    : engine_(engine), webServer_(webServer), accounts_(accounts),
      pages_(
          std::move(htmlFolder), [&engine](std::string_view name) { return engine.pageText(name); },
          [&engine] { return engine.pageLanguageTag(); }, [&engine] { return engine.pageTextsVersion(); }),
      throttle_(engine.clock(), loginLimits),
      videoRelay_(std::make_unique<VideoRelay>(videoRelayConfig(engine, pages_.htmlFolder()), engine.clock(),
                                               webServer.server().errorReport())) {
    // The snapshot folder is listed as soon as the server serves (the settings that name the folder
    // are read by then), so that the first click finds its names known rather than waits for them.
    QObject::connect(&engine.events(), &EngineEvents::settingsChanged, &engineSignals_,
                     [this](ApplyFlag group) {
                         if (group == ApplyFlag::WebServerState && engine_.settings().httpServerActive)
                             snapshotIndex();
                     });
}

RequestRouter::~RequestRouter() = default;

void RequestRouter::handleGet(HttpRequest& request, HttpResponse& response) {
    addPageProtection(response);
    serve(request, response);
    forbidStoringUnlessValidated(response);
}

void RequestRouter::serve(HttpRequest& request, HttpResponse& response) {
    if (engine_.admin().tracesGetHeaders())
        logLine(headerTrace(request));
    Visit visit;
    visit.session = attachSession(request, response, visit);
    if (!visit.session) {
        // Sessions are off: the default reply. Otherwise the table is full of logged-in
        // viewers, and this visitor is told the session is over rather than take one's place.
        if (webServer_.server().sessionState())
            replyWithPage(response, pages_.buildLogoutPage(loginWay()));
        return;
    }
    if (!admit(request, response, visit))
        return;
    visit.session->markLoggedIn();

    takeSessionValues(request, visit);
    showInGrid(request, visit);
    route(request, response, visit);
}

void RequestRouter::takeSessionValues(const HttpRequest& request, Visit& visit) {
    const std::optional<std::string> user = request.findParameter("user");
    const std::optional<std::string> local = request.findParameter("local");
    // One step under the session's lock: the request goes by one consistent set of values.
    visit.session->withValues([&](SessionValues& values) {
        if (user)
            values.setValue(session_value::UserName, *user);
        if (local)
            values.setValue(session_value::LocalMode, *local);
        visit.userName = values.value(session_value::UserName);
        visit.gridRow = parseInteger(values.value(session_value::Index));
        visit.localMode = values.value(session_value::LocalMode) == "1";
        visit.scriptsOn = values.value(session_value::Scripts) == "1";
        visit.mode = displayModeOf(values.value(session_value::Thumbs));
    });
}

SessionPtr RequestRouter::attachSession(HttpRequest& request, HttpResponse& response, Visit& visit) {
    // The server looked the request's cookies up before it called us.
    SessionPtr session = request.Session;
    visit.sessionId = request.SessionCookie;
    const bool created = !session;
    if (created) {
        session = webServer_.server().startSession(response, request);
        if (!session)
            return nullptr;
        visit.sessionId = session->SessionID;
    }
    if (engine_.adminView()) {
        logLine(std::string(created ? "Created session " : "Recovered session ") +
                "(ID: " + sessionIdForLog(visit.sessionId) + ", Remote host: " + request.PeerAddress + " < " +
                session->RemoteAddress + ", Last stamp: " + gridDateTimeText(session->lastAccess()) + ")");
    }
    return session;
}

bool RequestRouter::admit(HttpRequest& request, HttpResponse& response, Visit& visit) {
    return engine_.workerSnapshot()->authMode == 0 ? admitByAccessKey(request, response, visit)
                                                   : admitByAccount(request, response);
}

bool RequestRouter::admitByAccessKey(HttpRequest& request, HttpResponse& response, Visit& visit) {
    if (visit.session->value(session_value::Auth) == session_value::admitted)
        return true;
    const std::string key = request.parameter("accesskey");
    const AccessKeys::Pair keys = engine_.accessKeys().get();
    // Both comparisons always run, so the reply time does not tell which key nearly matched.
    const bool current = constantTimeEquals(key, keys.current);
    const bool previous = constantTimeEquals(key, keys.previous);
    if (!key.empty() && (current || previous)) {
        visit.session->setValue(session_value::Auth, session_value::admitted);
        return true;
    }
    if (engine_.adminView())
        logLine("Session not validated");
    std::string page = pages_.buildLogoutPage(loginWay());
    webServer_.server().endSession(visit.sessionId);
    replyWithPage(response, std::move(page));
    return false;
}

bool RequestRouter::admitByAccount(HttpRequest& request, HttpResponse& response) {
    if (accounts_.count() == 0)
        return false;
    const std::string& address = request.PeerAddress;
    if (!throttle_.isLockedOut(address) &&
        accounts_.checkLocalAccount(request.AuthUser, request.AuthPassword))
        return true;
    if (request.AuthPresent && !throttle_.isLockedOut(address) && throttle_.recordFailure(address))
        logEvent("Too many failed logins from " + address + ": further attempts are refused for a while");
    response.BasicRealm = basicRealm;
    return false;
}

void RequestRouter::showInGrid(const HttpRequest& request, const Visit& visit) {
    if (!visit.gridRow)
        return; // a session that found no free row is not shown
    MainWindowRequest update;
    update.kind = MainWindowRequest::Kind::UpdateRow;
    update.Row = *visit.gridRow;
    update.SessionID = visit.session->SessionID;
    update.Port = std::to_string(request.PeerPort);
    update.User = visit.userName;
    update.LastAccess = visit.session->lastAccess();
    webServer_.sessionSync().recordActivity(update);
}

void RequestRouter::route(HttpRequest& request, HttpResponse& response, Visit& visit) {
    const std::string_view path = request.Path == "/" ? "/index.html" : std::string_view(request.Path);
    if (path == "/logout.html")
        logout(response, visit);
    else if (path == "/request.html") {
        // The status is plain text; the script tells it from the logout page, which is HTML.
        replyWithPage(response, visit.session->value(session_value::Status));
        response.ContentType = "text/plain; charset=utf-8";
    } else if (path == "/index.html")
        indexPage(request, response, visit);
    else if (path == "/video.html")
        videoPage(request, response, visit);
    else if (path == videoStreamPath)
        videoStream(request, response, visit);
    else if (path == "/site.html" || path == "/snap.jpg")
        siteRequest(request, response, visit);
    else if (path == "/timeline.json")
        timeline(request, response, visit);
    else
        serveFile(request, path, response, visit);
}

void RequestRouter::logout(HttpResponse& response, Visit& visit) {
    visit.session->setValue(session_value::Auth, session_value::notAdmitted);
    std::string page = pages_.buildLogoutPage(loginWay());
    webServer_.server().endSession(visit.sessionId);
    replyWithPage(response, std::move(page));
}

LoginWay RequestRouter::loginWay() const {
    return engine_.authMode() == 0 ? LoginWay::AccessKey : LoginWay::Account;
}

void RequestRouter::indexPage(const HttpRequest& request, HttpResponse& response, Visit& visit) {
    const std::string command = request.parameter("command");
    if (command == "disablescripts" || command == "enablescripts") {
        visit.scriptsOn = command == "enablescripts";
        visit.session->setValue(session_value::Scripts, visit.scriptsOn ? "1" : "0");
    }
    // The site pages come next: the snapshot folder is listed by now, or meanwhile in the background.
    snapshotIndex();
    replyWithPage(response, pages_.buildIndexPage(
                                {engine_.pageTextOf(visit.userName), {visit.scriptsOn}, siteNames()}));
}

void RequestRouter::videoPage(const HttpRequest& request, HttpResponse& response, const Visit& visit) {
    const std::string index = request.parameter("index");
    const int site = siteNumberOf(index);
    const std::shared_ptr<const WorkerSnapshot> engine = engine_.workerSnapshot();
    // Over HTTPS the direct address would be plain HTTP inside an encrypted page: never offered there.
    const bool relayed = request.Encrypted || engine->videoRelay;
    const std::string& host = visit.localMode ? engine->localAddress : engine->publicAddress;
    const std::string address = relayed ? relayedVideoAddress(site) : videoAddress(host, site);
    replyWithPage(response, pages_.buildVideoPage({siteNames(), index, siteName(site), address}));
}

void RequestRouter::videoStream(const HttpRequest& request, HttpResponse& response, const Visit& visit) {
    std::shared_ptr<LiveBody> stream =
        videoRelay_->watch(siteNumberOf(request.parameter("index")), visit.session);
    if (!stream) {
        response.setStatusCode(404);
        response.BodyText = "ERROR: No such site.";
        return;
    }
    response.ContentType = VideoRelay::contentType();
    response.LiveStream = std::move(stream);
}

void RequestRouter::siteRequest(const HttpRequest& request, HttpResponse& response, Visit& visit) {
    const std::string index = request.parameter("index");
    const std::string command = request.parameter("command");
    const std::string datetime = request.parameter("datetime");
    const std::optional<std::string> at = request.findParameter("at");
    // One step at a time per session: two clicks of one visitor never undo each other's step.
    SiteSessionValues values;
    std::string status;
    const SiteStepOutcome outcome = visit.session->withValues([&](SessionValues& stored) {
        values = {stored.value(session_value::Current), stored.value(session_value::Thumbs),
                  stored.value(session_value::Scripts)};
        const SiteStepOutcome taken =
            takeSiteStep({index, command, datetime, at}, values, snapshotIndex(), engine_.clock());
        status = engine_.pageText(taken.statusConstant ? taken.statusConstant : "");
        stored.setValue(session_value::Thumbs, values.thumbs);
        stored.setValue(session_value::Scripts, values.scripts);
        stored.setValue(session_value::Status, status);
        stored.setValue(session_value::Current, values.current);
        return taken;
    });

    const SitePageValues page{{values.scripts == "1"}, siteNames(),  index,
                              outcome.imageName,       outcome.mode, values.current,
                              siteName(outcome.site),  status};
    if (request.Path == "/site.html") {
        replyWithPage(response, pages_.buildSitePage(page));
        return;
    }
    pages_.loadSiteTemplateForImage(page);
    // The page learns the new position and status with the picture, without asking again, also
    // when the picture is missing. A position taken from a stray file name that is no plain time
    // stamp is not put into a header; the status is in the language's code page, so encoded.
    if (isPlainPosition(values.current))
        response.ExtraHeaders.emplace_back("X-Snapshot-Position", values.current);
    response.ExtraHeaders.emplace_back("X-Snapshot-Status", urlEncode(status));
    if (const auto file = snapshotImageFile(outcome.imageName, outcome.mode, snapshotFolders()))
        response.BodyStream = openFiles_.open(*file);
    if (!response.BodyStream)
        return;
    response.ContentType = "image/jpeg";
    // A step back to the live picture tells its age, as the live picture does.
    if (isLivePictureName(outcome.imageName, outcome.mode))
        addPictureTimes(response, engine_.clock().now());
}

void RequestRouter::timeline(const HttpRequest& request, HttpResponse& response, const Visit& visit) {
    const int site = siteNumberOf(request.parameter("index"));
    // The position the page shows, or the session's when the address names none.
    std::string position = request.parameter("at");
    if (!isPositionText(position))
        position = visit.session->value(session_value::Current);
    if (!isPositionText(position))
        position = valuesOf(visit.mode).liveMarker;
    const TimelineQuery query{site, position, request.parameter("days") == "1"};
    replyWithPage(response,
                  siteTimelineJson(snapshotIndex(), query, snapshotFolders().snaps / monitor::thumbFolderName,
                                   engine_.clock()));
    response.ContentType = "application/json";
}

void RequestRouter::serveFile(const HttpRequest& request, std::string_view path, HttpResponse& response,
                              const Visit& visit) {
    // An empty path (an empty request target) names nothing.
    const std::string_view name = path.empty() ? path : path.substr(1);
    bool keepable = false;
    if (staysInFolder(name)) {
        if (name.starts_with(thumbnailPrefix))
            keepable = sendThumbnail(name.substr(thumbnailPrefix.size()), response);
        else if (path.find("snapshot") != std::string::npos)
            keepable = sendSnapshot(name, response, visit) != SnapshotSent::Blank;
        else if ((response.BodyStream = openFiles_.open({pages_.htmlFolder(), std::string(name)}))) {
            response.ContentType = contentTypeOf(name);
            // A template asked for by another name is not a page and is sent as it is.
            keepable = !WebPages::isTemplateName(name.substr(name.rfind('/') + 1));
        }
    }
    if (!response.BodyStream) {
        response.setStatusCode(404);
        // The path is the visitor's text: escaped, so it is never markup on this site.
        response.BodyText = withArguments(notFoundText(), {htmlEscaped(path)});
        response.ContentType = "text/html; charset=utf-8";
        return;
    }
    // The style sheet, scripts and pictures of the pages, and stored snapshots, may be kept by the
    // browser; the text files go compressed to a browser that takes them so.
    if (keepable)
        offerFileCompressed(request, response, compressedFiles_);
}

RequestRouter::SnapshotSent RequestRouter::sendSnapshot(std::string_view name, HttpResponse& response,
                                                        const Visit& visit) {
    // A snapshot that may not be served (its link leads out of the folder, it is no
    // regular file) is not there: the visitor cannot tell it from a missing one.
    if (const auto file = snapshotImageFile(name, visit.mode, snapshotFolders()))
        response.BodyStream = openFiles_.open(*file);
    // A live picture changes under its name: its validator tells whether it did, and its
    // times how old it is. A blank stands in only until the snapshot is there.
    if (!response.BodyStream) {
        response.BodyStream = openFiles_.open({pages_.htmlFolder(), blankImageName(visit.mode)});
        if (response.BodyStream)
            response.ContentType = "image/jpeg";
        return SnapshotSent::Blank;
    }
    response.ContentType = "image/jpeg";
    if (!isLivePictureName(name, visit.mode))
        return SnapshotSent::Stored;
    addPictureTimes(response, engine_.clock().now());
    return SnapshotSent::Live;
}

// A thumbnail asked for as such: one that is not there is not found (no blank stands in), so the
// page can show the full picture or nothing in its place.
bool RequestRouter::sendThumbnail(std::string_view name, HttpResponse& response) {
    if (name.find('/') != std::string_view::npos || !name.starts_with(monitor::snapshotPrefix))
        return false;
    if (const auto file = snapshotImageFile(name, DisplayMode::Thumbs, snapshotFolders()))
        response.BodyStream = openFiles_.open(*file);
    if (!response.BodyStream)
        return false;
    response.ContentType = "image/jpeg";
    if (isLivePictureName(name, DisplayMode::Thumbs))
        addPictureTimes(response, engine_.clock().now());
    return true;
}

// The not-found reply in the viewer's language ("%1" the path); an engine without its languages
// (a test's) answers in the built-in words.
std::string RequestRouter::notFoundText() const {
    constexpr const char* constant = "svb_HTML_NotFound";
    std::string text = engine_.pageText(constant);
    return text == constant ? "ERROR: The requested URL %1 was not found on this server." : text;
}

// Monitor.ini is another program's 8-bit text: on the pages, in UTF-8 like every other text.
std::string RequestRouter::siteName(int site) const {
    return engine_.pageTextOf(engine_.workerSnapshot()->siteNames.name(site));
}

SiteNames RequestRouter::siteNames() const {
    const std::shared_ptr<const WorkerSnapshot> engine = engine_.workerSnapshot();
    SiteNames names;
    for (int site = 1; site <= 4; ++site)
        names[site - 1] = engine_.pageTextOf(engine->siteNames.name(site));
    return names;
}

SnapshotFolders RequestRouter::snapshotFolders() const {
    const std::shared_ptr<const WorkerSnapshot> engine = engine_.workerSnapshot();
    return {engine->folders.captureSnaps, engine->folders.captureWeb};
}

SnapshotFolderIndex& RequestRouter::snapshotIndex() {
    std::lock_guard lock(indexMutex_);
    if (!snapshotIndex_)
        snapshotIndex_ = std::make_unique<SnapshotFolderIndex>(engine_.workerSnapshot()->folders.captureSnaps,
                                                               std::make_unique<FolderWatch>(),
                                                               webServer_.server().errorReport());
    return *snapshotIndex_;
}

void RequestRouter::logLine(std::string text) {
    webServer_.sessionSync().logLine(std::move(text));
}

void RequestRouter::logEvent(std::string text) {
    webServer_.sessionSync().mainThread().run([&] { engine_.log().writeLog(LogKind::LOG, text); });
}

} // namespace sentrovel
