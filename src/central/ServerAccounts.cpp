/*
 * Keeps the server's web-user list in step with the users dialog through CentralServerClient
 * commands. sendCommand is the one path to the server: it checks shut-down and the client's busy
 * flag, then judges the reply by its kind's rule, and a Load goes on to evaluateLoad, which
 * replaces both lists. applyServerUsers compares the working copy with lastServerUsers_ and sends
 * Delete, Edit and Add commands through sendOrNote, which gathers the warnings. Every wait on the
 * server runs the event loop, so the lists can change while a command is out.
 */
#include "ServerAccounts.h"

#include "ReplyText.h"
#include "core/Engine.h"

#include <algorithm>

namespace sentrovel {

namespace {

// The first entry with exactly this name, or end when there is none.
ServerAccountList::const_iterator findName(const ServerAccountList& list, const std::string& name) {
    return std::find_if(list.begin(), list.end(), [&](const ServerAccount& a) { return a.name == name; });
}

bool holdsName(const ServerAccountList& list, const std::string& name) {
    return findName(list, name) != list.end();
}

} // namespace

// The client gets a function for the endpoint rather than a value, and reports each start and end
// of its wait to the engine, which counts it for shut-down and announces the busy state.
ServerAccounts::ServerAccounts(Engine& engine)
    : engine_(engine),
      client_([&engine] { return centralServerEndpoint(engine); }, engine.log(),
              [&engine](bool busy) { engine.commandBusyChanged(CentralCaller::ServerUsers, busy); }) {}

bool ServerAccounts::sendCommand(ServerUsersCommandKind kind, std::string_view commandText) {
    const ServerUsersCommandRule& rule = commandRule(kind);
    EventLog& log = engine_.log();
    // Once shut-down has begun nothing more goes to the server.
    if (engine_.closingDown())
        return false;
    // Logged before the busy check, so a refused command still leaves its first line.
    log.writeLog(LogKind::LOG, rule.firstLine);
    // One client per caller: a second command while one waits (started from the event loop) is refused.
    const CommandResult result = client_.busy()
                                     ? CommandResult{true, "Another server web users command is in flight"}
                                     : client_.runCommand(commandText);
    // A request cut during shut-down fails quietly: only the log line is skipped, and the answer
    // is still false.
    if (result.failed) {
        if (!engine_.closingDown())
            log.writeLog(LogKind::ERR,
                         "Exception raised when loading server web users: " + oneLine(result.text));
        return false;
    }
    if (kind == ServerUsersCommandKind::Load)
        return evaluateLoad(result.text);
    // The code may stand anywhere in the reply; for Test a match means the name is free.
    const bool succeeded = result.text.find(rule.successCode) != std::string::npos;
    log.writeLog(LogKind::LOG, succeeded ? rule.successLine : rule.failureLine);
    return succeeded;
}

bool ServerAccounts::evaluateLoad(const std::string& reply) {
    const ServerUsersCommandRule& rule = commandRule(ServerUsersCommandKind::Load);
    EventLog& log = engine_.log();
    if (reply.find(rule.successCode) == std::string::npos) {
        log.writeLog(LogKind::LOG, rule.failureLine);
        return false;
    }
    // Both lists are replaced, so dialog edits not yet applied are dropped; lastServerUsers_ takes
    // the parsed list even when it is empty.
    workingCopy_ = parseServerAccounts(reply);
    lastServerUsers_ = workingCopy_;
    if (workingCopy_.empty()) {
        log.writeLog(LogKind::ERR, "No server web user found or error when retrieving");
        return false;
    }
    log.writeLog(LogKind::LOG, rule.successLine);
    return true;
}

void ServerAccounts::sendOrNote(ServerUsersCommandKind kind, const std::string& commandText,
                                const char* warning, std::vector<std::string>& warnings) {
    // Once shut-down has begun a failure is no news: the command was cut or never sent.
    if (!sendCommand(kind, commandText) && !engine_.closingDown())
        warnings.push_back(warning);
}

std::vector<std::string> ServerAccounts::applyServerUsers() {
    std::vector<std::string> warnings;
    // The commands keep the event loop running: work on copies in case a handler changes the lists meanwhile.
    const ServerAccountList base = lastServerUsers_;
    const ServerAccountList rows = workingCopy_;
    // The password stored for a name is that of its first row.
    const auto storedPassword = [&rows](const std::string& name) { return findName(rows, name)->password; };
    // Names that were stored but are no longer in the working copy are deleted first.
    for (const ServerAccount& last : base) {
        if (!holdsName(rows, last.name))
            sendOrNote(ServerUsersCommandKind::Delete, deleteCommandText(last.name), "svb_ErrorDelete",
                       warnings);
    }
    // An Edit goes out for each row whose name is stored with a different password.
    for (const ServerAccount& row : rows) {
        const auto same = std::find_if(base.begin(), base.end(), [&](const ServerAccount& last) {
            return last.name == row.name && last.password != row.password;
        });
        if (same != base.end())
            sendOrNote(ServerUsersCommandKind::Edit, editCommandText(row.name, storedPassword(row.name)),
                       "svb_ErrorEdit", warnings);
    }
    // Adds come last, for names the stored list does not hold.
    for (const ServerAccount& row : rows) {
        if (!holdsName(base, row.name))
            sendOrNote(ServerUsersCommandKind::Add, addCommandText(row.name, storedPassword(row.name)),
                       "svb_ErrorAdd", warnings);
    }
    // After any failure the server is asked again, so both lists show what it really holds; during
    // shut-down nothing is confirmed, since commands may have been cut.
    if (!warnings.empty())
        load();
    else if (!engine_.closingDown())
        lastServerUsers_ = rows;
    return warnings;
}

} // namespace sentrovel
