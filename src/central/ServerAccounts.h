#pragma once

#include "CentralServerClient.h"
#include "ServerAccount.h"
#include "ServerUsersCommandKind.h"
#include "core/EngineServices.h"

#include <vector>

namespace sentrovel {

class Engine;

// The installation's accounts on the central server: the list as last loaded
// or confirmed (LastServerUsers), the users dialog's working copy, and the
// commands that keep them in line with the server. Main thread only.
class ServerAccounts final : public ServerAccountsControl {
public:
    explicit ServerAccounts(Engine& engine);

    // One command of the given kind; true when the reply says it succeeded.
    bool sendCommand(ServerUsersCommandKind kind, std::string_view commandText);

    // Replaces both lists from the server (start-up, the dialog's reload, after a failed Accept).
    bool load() { return sendCommand(ServerUsersCommandKind::Load, loadCommandText()); }
    // True when the name is free on the server; a failed request counts as taken.
    bool test(std::string_view name) {
        return sendCommand(ServerUsersCommandKind::Test, testCommandText(name));
    }
    // Sends what the working copy changed against LastServerUsers: deletes, edits, then
    // adds, and a Load when a step failed. Answers the warning of each failed step, in
    // order: the language constants svb_ErrorDelete, svb_ErrorEdit and svb_ErrorAdd.
    std::vector<std::string> applyServerUsers();
    // The dialog's Cancel: the working copy goes back to what the server last confirmed.
    void discardEdits() { workingCopy_ = lastServerUsers_; }

    ServerAccountList& workingCopy() { return workingCopy_; }
    const ServerAccountList& lastServerUsers() const { return lastServerUsers_; }
    // serverUsersBusy: a command is waiting for the server.
    bool serverUsersBusy() const { return client_.busy(); }

    void loadOnce() override { load(); }
    void cutRequestInFlight() override { client_.cut(); }

private:
    bool evaluateLoad(const std::string& reply);
    void sendOrNote(ServerUsersCommandKind kind, const std::string& commandText, const char* warning,
                    std::vector<std::string>& warnings);

    Engine& engine_;
    CentralServerClient client_;
    ServerAccountList workingCopy_;
    ServerAccountList lastServerUsers_;
};

} // namespace sentrovel
