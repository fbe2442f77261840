/*
 * Listens to the MainWindowFacts signals and rewrites the matching part of MainWindowState,
 * looking every word up through the TextLookup. A fact change re-shows only its own part, and
 * retranslate() re-shows the parts made of looked-up words. The IP status view is read from the
 * state, changed and written back, so each show function replaces only its own fields.
 */
#include "MainWindowPresenter.h"

#include "base/DateTimeText.h"
#include "base/MainThreadOnly.h"
#include "base/ProgramVersion.h"

namespace sentrovel {

namespace {

// A row without a start or a last access shows an empty cell.
std::string gridTimeText(const std::optional<WallTime>& time) {
    return time ? gridDateTimeText(*time) : std::string();
}

} // namespace

MainWindowPresenter::MainWindowPresenter(const MainWindowFacts& facts, MainWindowState& state,
                                         TextLookup text)
    : facts_(facts), state_(state), text_(std::move(text)) {
    // connections_ is the context object: it dies with the presenter, and Qt then drops these
    // connections instead of calling into a destroyed this.
    QObject::connect(&facts, &MainWindowFacts::webServerRunningChanged, &connections_,
                     [this] { showWebServer(); });
    QObject::connect(&facts, &MainWindowFacts::publicAddressChanged, &connections_,
                     [this] { showPublicAddress(); });
    QObject::connect(&facts, &MainWindowFacts::localAddressChanged, &connections_,
                     [this] { showLocalAddress(); });
    QObject::connect(&facts, &MainWindowFacts::ipStatusCodeChanged, &connections_,
                     [this] { showIpStatus(); });
    QObject::connect(&facts, &MainWindowFacts::ipStatusTimesChanged, &connections_,
                     [this] { showIpStatusTimes(); });
    QObject::connect(&facts, &MainWindowFacts::sessionRowChanged, &connections_,
                     [this](int row) { showSessionRow(row); });
    // Only the caption is shown now; panels, grid and IP status keep the state's designed texts
    // until a fact signal or retranslate().
    showCaption();
}

std::string MainWindowPresenter::captionFor(const std::string& title) {
    // With the designed title this gives " Morvena - Sentrovel  ::  " followed by programVersion.
    return " " + title + "  " + programVersion;
}

void MainWindowPresenter::setTitle(std::string title) {
    // Stores only; the caption changes on the next retranslate().
    title_ = std::move(title);
}

void MainWindowPresenter::retranslate() {
    assertMainThread();
    showCaption();
    showWebServer();
    showPublicAddress();
    showLocalAddress();
    showGridTitle();
    // Session rows, the IP status picture and colour, and its times are left out, since none of
    // them uses a looked-up word.
    showIpStatusWords();
}

void MainWindowPresenter::setPanel(Panel panel, std::string text) {
    // The enum values 3 to 6 are the panel indexes in MainWindowState.
    state_.setPanel(static_cast<int>(panel), std::move(text));
}

void MainWindowPresenter::showCaption() {
    state_.setCaption(captionFor(title_));
}

void MainWindowPresenter::showWebServer() {
    const bool running = facts_.webServerRunning();
    state_.setWebServerState(running, text(running ? "svb_StopWebServer" : "svb_StartWebServer"));
    setPanel(Panel::WebServer, text(running ? "svb_WebServerStarted" : "svb_WebServerStopped"));
}

void MainWindowPresenter::showAddress(Panel panel, const char* labelConstant, const std::string& address) {
    // An empty address leaves just the label and ": ".
    setPanel(panel, text(labelConstant) + ": " + address);
}

void MainWindowPresenter::showPublicAddress() {
    showAddress(Panel::PublicAddress, "svb_PublicIP", facts_.publicAddress());
}

void MainWindowPresenter::showLocalAddress() {
    showAddress(Panel::LocalAddress, "svb_LocalIP", facts_.localAddress());
}

void MainWindowPresenter::showGridTitle() {
    state_.setGridRow(0, {text("svb_SessionDate"), "ID", "IP", text("svb_SessionPort"),
                          text("svb_SessionUser"), text("svb_SessionLast")});
}

// The caption and the panel; the picture and colour stay as they are.
void MainWindowPresenter::showIpStatusWords() {
    const IpStatusLook& look = ipStatusLook(facts_.ipStatus().code);
    // Starting from the shown view keeps the picture, colour and times that this function does not
    // set.
    IpStatusView status = state_.ipStatus();
    status.code = facts_.ipStatus().code;
    status.caption = text(look.captionConstant);
    state_.setIpStatus(std::move(status));
    setPanel(Panel::IpStatus, text(look.panelConstant));
}

void MainWindowPresenter::showIpStatus() {
    const IpStatusLook& look = ipStatusLook(facts_.ipStatus().code);
    IpStatusView status = state_.ipStatus();
    // Stored before showIpStatusWords runs, because it reads the view back from the state and
    // would otherwise write the old picture and colour again; the state thus announces the view
    // twice.
    status.pictureIndex = look.pictureIndex;
    status.colour = look.colour;
    state_.setIpStatus(std::move(status));
    showIpStatusWords();
}

void MainWindowPresenter::showIpStatusTimes() {
    const IpStatusFacts& facts = facts_.ipStatus();
    IpStatusView status = state_.ipStatus();
    status.lastCheck = facts.lastCheck;
    status.lastUpdate = facts.lastUpdate;
    status.lastError = facts.lastError;
    status.lastException = facts.lastException;
    state_.setIpStatus(std::move(status));
}

void MainWindowPresenter::showSessionRow(int row) {
    // Throws std::out_of_range for a row outside 1 to 20; grid and fact row numbers agree because
    // grid row 0 is the title.
    const SessionRowFacts& session = facts_.sessionRow(row);
    state_.setGridRow(row, {gridTimeText(session.started), session.sessionId, session.address, session.port,
                            session.user, gridTimeText(session.lastAccess)});
}

} // namespace sentrovel
