#include "EngineApplication.h"

#include "lang/BuiltInConstants.h"

#include <cstdlib>
#include <iostream>

namespace sentrovel {

EngineApplication::EngineApplication(ApplicationOptions options, ShellView& shell)
    : options_(std::move(options)), languages_(builtInConstantsResource(), options_.systemLanguage),
      engine_(engineOptions(), shell), mainWindowTexts_(languages_, engine_.presenter()),
      localAccounts_(engine_.engineIni()), ipCheckout_(engine_), serverAccounts_(engine_),
      webServer_(engine_), router_(engine_, webServer_, localAccounts_, options_.applicationFolder / "HTML"),
      commands_(engine_), users_(engine_, serverAccounts_, localAccounts_),
      termination_([this] { engine_.endSession(); }) {
    if (!folderProblem_.empty()) {
        shell.warn(folderProblem_);
        engine_.reportAtStartUp(folderProblem_);
    }
    languages_.scanForLanguageFiles(options_.applicationFolder);
    languages_.setOnLanguageSwitched([this](int index) { Q_EMIT engine_.events().languageSwitched(index); });
    webServer_.setRequestHandler(router_);
    engine_.setServices({&webServer_, &ipCheckout_, &serverAccounts_, &localAccounts_, &languages_});
}

EngineOptions EngineApplication::engineOptions() {
    EngineOptions options = options_.engine;
    options.folders = chooseAppFolders(options_.applicationFolder, options_.dataFolder, &folderProblem_);
    return options;
}

EngineApplication::~EngineApplication() {
    if (webServer_.finishWorkers(options_.workerGrace))
        return;
    // A request stuck past the stop and the grace must neither keep the program (and
    // its single-instance lock) alive nor find what it uses destroyed under it.
    std::cerr << "Sentrovel: web requests are still running after the stop; the program ends without them "
                 "(exit code "
              << exitCodeWithRequestsLeftRunning << ")." << std::endl;
    std::_Exit(exitCodeWithRequestsLeftRunning);
}

int EngineApplication::run(const std::function<int()>& eventLoop) {
    if (!engine_.startUp())
        return 1;
    // A close during start-up has already said the engine is stopping.
    if (options_.startedUp && !engine_.closingDown())
        options_.startedUp();
    if (!engine_.hasShutDown())
        eventLoop();
    // The loop was left some other way (the desktop's last window closed, say): a real close all the same.
    if (!engine_.hasShutDown())
        engine_.endSession();
    return 0;
}

} // namespace sentrovel
