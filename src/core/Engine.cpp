/*
 * Runs the engine's life cycle on the main thread. startUp reads the settings, opens the log,
 * makes the keys and the message poller, shows the window, loads the accounts and ends with
 * applySettings, which puts each settings group into effect in a fixed order. Changes that
 * connection threads must see go out through publishWorkerSnapshot. Closing passes through
 * closeMainWindow, beginClosing and shutDown. A central-server command that is still waiting holds
 * shutDown back, counted by commandBusyChanged, until its caller has returned.
 */
#include "Engine.h"

#include "MonitorFiles.h"
#include "base/FailureReport.h"
#include "base/LocalAddress.h"
#include "base/MainThreadOnly.h"
#include "base/RandomKey.h"

#include <QCoreApplication>
#include <stdexcept>
#include <string_view>

namespace sentrovel {

namespace fs = std::filesystem;

namespace {
const std::string bannerRule(47, '=');
} // namespace

// The log reads the administrator view through a function rather than a copy, so it follows later
// changes.
Engine::Engine(EngineOptions options, ShellView& shell)
    : options_(std::move(options)), shell_(shell),
      log_(*options_.clock, state_, [this] { return admin_.adminView().load(); }) {
    messagesTimer_.setInterval(options_.messagePollInterval);
    messagesTimer_.callOnTimeout([this] { guardedCall([this] { pollMessages(); }); });
    // Errors that reach the loop are logged; the destructor clears the reporter so nothing calls
    // into a destroyed engine.
    setLoopErrorReporter([this](std::string_view what) { reportError(what); });
    // Connected with events_ as context, so the connection goes away with the engine.
    QObject::connect(&facts_, &MainWindowFacts::publicAddressChanged, &events_,
                     [this] { publishWorkerSnapshot(); });
    QObject::connect(&facts_, &MainWindowFacts::localAddressChanged, &events_,
                     [this] { publishWorkerSnapshot(); });
}

Engine::~Engine() {
    setLoopErrorReporter({});
}

std::string Engine::text(std::string_view constantName) const {
    // Without a language layer the constant's own name stands as its text; the page variants below
    // fall back the same way, with "en-US" as the tag and 0 as the version.
    return services_.language ? services_.language->constantValue(constantName) : std::string(constantName);
}

std::string Engine::pageText(std::string_view constantName) const {
    return services_.language ? services_.language->constantValueUtf8(constantName)
                              : std::string(constantName);
}

std::string Engine::pageTextOf(std::string_view eightBitText) const {
    return services_.language ? services_.language->toUtf8(eightBitText) : std::string(eightBitText);
}

std::string Engine::pageLanguageTag() const {
    return services_.language ? services_.language->languageTag() : "en-US";
}

std::uint64_t Engine::pageTextsVersion() const {
    return services_.language ? services_.language->textsVersion() : 0;
}

bool Engine::startUp() {
    // Every value is read in one pass first; the steps below use them in their order.
    readSettings();
    // A language file that fails keeps the default language; the log is not open yet.
    std::string languageError;
    try {
        if (services_.language)
            services_.language->chooseAtStart(settings_.language);
    } catch (const std::exception& error) {
        languageError = error.what();
    }
    // Set before the log opens, so lines are written under the administrator view from the first
    // one.
    if (settings_.adminLog)
        admin_.showChecked();
    try {
        log_.setMaxSizeLogs(settings_.maxSizeLogs);
        if (options_.logRotationBlocks)
            log_.setRotationBlocks(*options_.logRotationBlocks);
        log_.open(settings_.folders.log);
    } catch (const std::exception& error) {
        // Without a log the engine cannot run: the shell shows the reason and startUp answers
        // false.
        shell_.warn(error.what());
        return false;
    }
    writeBanner("Application started");
    // Problems and warnings gathered before the log opened are written right after the banner, in
    // this order.
    for (const auto& problem : startUpProblems_)
        log_.writeLog(LogKind::ERR, problem);
    for (const auto& warning : settings_.warnings)
        log_.writeLog(LogKind::WRN, warning);
    if (!languageError.empty())
        log_.writeLog(LogKind::ERR, languageError);
    // The identity is read before the request prefix, which is built from it.
    takeIdentity();
    shell_.enableTray();
    requestPrefix_ = composeRequestPrefix(identity_);
    AccessKeys::Pair keys;
    // Both keys are new at each start, so no key from an earlier run survives.
    keys.previous = randomKey(AccessKeys::length);
    keys.current = randomKey(AccessKeys::length);
    accessKeys_.set(keys);
    facts_.clearSessionRows();
    // Files in the messages folder are deleted before the poller exists and the timer starts, so
    // the first poll sees only new files.
    MessagePoller::deleteMessageFiles(settings_.folders.messages);
    messagePoller_.emplace(settings_.folders.messages, settings_.folders.monitorIni, siteNames_,
                           [this](const std::string& problem) { reportError(problem); });
    messagesTimer_.start();

    shell_.placeMainWindow(settings_.left, settings_.top);
    if (!settings_.startMinimizedTray)
        shell_.showMainWindow();
    // A failure here is logged and skips the remaining steps, yet start-up still answers true.
    try {
        writeDefaultAccount();
        if (services_.localAccounts)
            services_.localAccounts->load();
        if (services_.serverAccounts)
            services_.serverAccounts->loadOnce();
        siteNames_.reloadAll(settings_.folders.monitorIni);
        publishWorkerSnapshot();
        findLocalIP();
        // Last, so every group runs with the settings, identity and local address gathered above.
        applySettings(ApplyFlags::all());
    } catch (const std::exception& error) {
        reportError(error);
    }
    presenter_.showGridTitle();
    return true;
}

void Engine::readSettings() {
    const ProfileFile ini = engineIni();
    EngineSettings read = readEngineSettings(ini, options_.folders.data, options_.ipCheckPeriodFloor);
    // A non-empty ipServer in the options overrides the value read from the file.
    if (!options_.ipServer.empty())
        read.ipServer = options_.ipServer;
    settings_ = std::move(read);
    publishWorkerSnapshot();
}

EngineSettings& Engine::settingsToChange() {
    assertMainThread();
    return settings_;
}

void Engine::publishWorkerSnapshot() {
    assertMainThread();
    // Each call makes a new immutable snapshot; a thread that holds the old one keeps it
    // unchanged.
    workerSnapshot_.set(std::make_shared<const WorkerSnapshot>(
        WorkerSnapshot{settings_.folders, facts_.localAddress(), facts_.publicAddress(), settings_.authMode,
                       settings_.videoRelay, siteNames_}));
}

void Engine::takeIdentity() {
    const IdentityReading reading =
        readInstallationIdentity(options_.folders.configuration / "Installation.ini");
    // Each missing value is logged, and the identity is taken all the same.
    for (const auto& missing : reading.missing)
        log_.writeLog(LogKind::ERR, "Installation identity: missing " + missing);
    identity_ = reading.identity;
}

void Engine::writeBanner(const char* title) {
    log_.writeLog(LogKind::LOG, bannerRule);
    log_.writeLog(LogKind::LOG, title);
    log_.writeLog(LogKind::LOG, bannerRule);
    log_.writeLog(LogKind::LOG, "");
}

void Engine::writeDefaultAccount() {
    const ProfileFile ini = engineIni();
    // Without a web user name from the identity there is no account to write (already logged).
    if (identity_.webUser.empty() || ini.hasKeys(keys::AccountsSection))
        return;
    try {
        ini.edit().writeString(keys::AccountsSection, identity_.webUser, identity_.webPassword).commit();
    } catch (const std::invalid_argument& error) {
        // A name or password the file would give back changed is not written; the start goes on.
        log_.writeLog(LogKind::ERR, std::string("Default account not written: ") + error.what());
    }
}

void Engine::findLocalIP() {
    facts_.setLocalAddress(sentrovel::findLocalIP());
}

void Engine::applySettings(ApplyFlags flags) {
    assertMainThread();
    // Connection threads see the settings as they are put into effect.
    publishWorkerSnapshot();
    if (flags.has(ApplyFlag::WebServerState)) {
        if (services_.webServer) {
            // If the server fails to start, the flag is cleared here, before WriteSettings runs
            // later in this same call, so the file records it as off.
            const bool running = services_.webServer->setRunning(settings_.httpServerActive);
            if (settings_.httpServerActive && !running)
                settings_.httpServerActive = false;
        }
        Q_EMIT events_.settingsChanged(ApplyFlag::WebServerState);
    }
    if (flags.has(ApplyFlag::AuthModeButtons))
        Q_EMIT events_.settingsChanged(ApplyFlag::AuthModeButtons);
    if (flags.has(ApplyFlag::RearmIpCheckout)) {
        // The checkout gets the announcement as a callback; without a checkout it is made at once.
        const auto showSettings = [this] { Q_EMIT events_.settingsChanged(ApplyFlag::RearmIpCheckout); };
        if (services_.ipCheckout)
            services_.ipCheckout->rearm(showSettings);
        else
            showSettings();
    }
    if (flags.has(ApplyFlag::WriteSettings)) {
        writeSettings();
        Q_EMIT events_.settingsChanged(ApplyFlag::WriteSettings);
    }
    if (flags.has(ApplyFlag::SaveLocalAccounts)) {
        if (services_.localAccounts)
            services_.localAccounts->save();
        Q_EMIT events_.settingsChanged(ApplyFlag::SaveLocalAccounts);
    }
}

void Engine::writeSettings() {
    const IpCheckSettings& ip = settings_.ipCheck;
    // All values go into one edit, which is committed once.
    engineIni()
        .edit()
        .writeFlag(keys::HTTPServerActive.section, keys::HTTPServerActive.name, settings_.httpServerActive)
        .writeInteger(keys::AuthMode.section, keys::AuthMode.name, settings_.authMode)
        .writeFlag(keys::VideoRelay.section, keys::VideoRelay.name, settings_.videoRelay)
        .writeInteger(keys::IPCheckPeriod.section, keys::IPCheckPeriod.name, ip.period)
        .writeInteger(keys::IPCheckRetryPeriod.section, keys::IPCheckRetryPeriod.name, ip.retryPeriod)
        .writeInteger(keys::IPCheckExceptionPeriod.section, keys::IPCheckExceptionPeriod.name,
                      ip.exceptionPeriod)
        .writeInteger(keys::IPCheckUpdatePeriod.section, keys::IPCheckUpdatePeriod.name, ip.updatePeriod)
        .writeFlag(keys::IPCheckActive.section, keys::IPCheckActive.name, ip.active)
        .commit();
}

void Engine::pollMessages() {
    // A message may change the site names; a new snapshot is published only when they did.
    const SiteNameTable before = siteNames_;
    // The timer starts only after messagePoller_ is built, so it holds a value here.
    const MessagePoller::Outcome outcome = messagePoller_->tick();
    if (!(siteNames_ == before))
        publishWorkerSnapshot();
    if (outcome == MessagePoller::Outcome::ExitRequested)
        requestClose();
}

void Engine::reportError(const std::exception& error) {
    reportError(std::string_view(error.what()));
}

void Engine::reportError(std::string_view what) {
    log_.writeLog(LogKind::ERR, what);
}

void Engine::closeMainWindow() {
    // Once shut-down is done, further closes are ignored.
    if (shutDown_)
        return;
    // Without requestClose or endSession the window only goes to the tray.
    if (!closeQuery()) {
        shell_.hideToTray();
        return;
    }
    // beginClosing runs once, even when a close is asked again while a command waits.
    if (!closingDown_)
        beginClosing();
    // A command's caller is still on the stack: it returns first (see commandBusyChanged).
    if (commandsWaiting_ == 0)
        shutDown();
}

void Engine::requestClose() {
    closeRequested_ = true;
    closeMainWindow();
}

void Engine::endSession() {
    sessionEnding_ = true;
    closeMainWindow();
}

void Engine::commandBusyChanged(CentralCaller caller, bool busy) {
    // One count for both callers: shut-down waits until no command of either caller is waiting.
    commandsWaiting_ += busy ? 1 : -1;
    if (caller == CentralCaller::ServerUsers)
        Q_EMIT events_.serverUsersBusyChanged(busy);
    // shutDown ignores repeated calls, so queueing it more than once does nothing more.
    if (!busy && commandsWaiting_ == 0 && closingDown_ && !shutDown_) {
        // Queued: whatever called the command (a dialog's button, start-up) finishes first.
        QMetaObject::invokeMethod(
            &events_, [this] { guardedCall([this] { shutDown(); }); }, Qt::QueuedConnection);
    }
}

// The first steps of shut-down, which stop everything that could start or continue a command.
void Engine::beginClosing() {
    // The hook is told first, before any timer stops.
    if (options_.shutDownBegins)
        options_.shutDownBegins();
    messagesTimer_.stop();
    if (services_.ipCheckout)
        services_.ipCheckout->stopTimer();
    // Set before the requests are cut, so a cut command sees shut-down and its failure is neither
    // logged nor turned into a warning.
    closingDown_ = true;
    if (services_.ipCheckout)
        services_.ipCheckout->cutRequestInFlight();
    if (services_.serverAccounts)
        services_.serverAccounts->cutRequestInFlight();
}

void Engine::shutDown() {
    if (shutDown_)
        return;
    // Set first, so any later close or queued call returns at once.
    shutDown_ = true;
    try {
        if (services_.webServer)
            services_.webServer->setRunning(false);
        // The window position and the language go into one edit; a failure is logged while the log
        // is still open.
        const auto [left, top] = shell_.mainWindowPosition();
        ProfileFile::Edit edit = engineIni().edit();
        edit.writeInteger("General", keys::Top, top).writeInteger("General", keys::Left, left);
        // Without a language layer there is no language to keep.
        if (services_.language)
            edit.writeInteger(keys::Language.section, keys::Language.name,
                              static_cast<std::uint16_t>(services_.language->currentLanguageId()));
        edit.commit();
    } catch (const std::exception& error) {
        reportError(error);
    }
    // The closing banner is the last thing written before the log closes.
    writeBanner("Closing application");
    log_.close();
    // Queued: a close during start-up comes before the loop runs.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace sentrovel
