/*
 * Puts the users dialog's buttons onto the server accounts' working copy and the local account
 * list. It reads each list as a copy of its rows and edits that copy. It writes the whole copy
 * back through setRows, which calls announce to pull the list's 1-based selection back onto a row
 * and emit rowsChanged. Every operation first asks inert() and does nothing while a server command
 * is pending or the engine is closing. Accept validates the local list before sending server
 * changes and saving locally. Cancel discards both sets of edits.
 */
#include "UsersModel.h"

#include "accounts/LocalAccounts.h"
#include "base/ProfileText.h"
#include "base/TextArguments.h"
#include "central/ServerAccounts.h"
#include "core/Engine.h"

#include <algorithm>

namespace sentrovel {

namespace {

// Both account lists hold name and password pairs of their own type.
template <typename Account> std::vector<UsersRow> toRows(const std::vector<Account>& accounts) {
    std::vector<UsersRow> rows;
    for (const auto& account : accounts)
        rows.push_back({account.name, account.password});
    return rows;
}

template <typename Account> std::vector<Account> fromRows(const std::vector<UsersRow>& rows) {
    std::vector<Account> accounts;
    for (const auto& row : rows)
        accounts.push_back({row.name, row.password});
    return accounts;
}

// Warnings default to none and the dialog stays open unless closeDialog is passed.
UsersResult answer(UsersOutcome outcome, std::vector<UsersWarning> warnings = {}, bool closeDialog = false) {
    return {outcome, std::move(warnings), closeDialog};
}

// Empty once the characters up to the blank are taken off both ends.
bool blankOnceTrimmed(const std::string& text) {
    // Every byte at or below space counts as blank, control characters included. An empty string
    // is blank too, because all_of over no characters is true.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// The row that holds a name's password: its first.
UsersRow& firstNamed(std::vector<UsersRow>& rows, const std::string& name) {
    // Callers pass a name read from rows itself, so a match exists.
    return *std::find_if(rows.begin(), rows.end(), [&](const UsersRow& row) { return row.name == name; });
}

} // namespace

UsersModel::UsersModel(Engine& engine, ServerAccounts& serverAccounts, LocalAccounts& localAccounts)
    : engine_(engine), serverAccounts_(serverAccounts), localAccounts_(localAccounts) {}

// Both branches return copies, so callers can edit the result freely and write it back with
// setRows.
std::vector<UsersRow> UsersModel::rows(UsersList list) const {
    return list == UsersList::Server ? toRows(serverAccounts_.workingCopy())
                                     : toRows(localAccounts_.entries());
}

bool UsersModel::busy() const {
    return serverAccounts_.serverUsersBusy();
}

bool UsersModel::inert() const {
    return busy() || engine_.closingDown();
}

UsersWarning UsersModel::warning(const std::string& constant,
                                 const std::vector<std::string>& arguments) const {
    return {constant, withArguments(engine_.text(constant), arguments)};
}

// Runs the same two rules as accountsProblem, in the same order, but returns language constants
// with the names concerned. The first problem in list order wins.
std::optional<UsersWarning> UsersModel::localAccountsWarning() const {
    // The save's own rules (accountsProblem), each told in the interface language with the names concerned.
    const std::vector<LocalAccount> accounts = localAccounts_.entries();
    for (auto account = accounts.begin(); account != accounts.end(); ++account) {
        if (!accountProblem(*account).empty())
            return warning("svb_ErrorAccount", {account->name});
        for (auto earlier = accounts.begin(); earlier != account; ++earlier) {
            if (earlier->name != account->name && ProfileText::sameName(earlier->name, account->name) &&
                earlier->password != account->password)
                return warning("svb_ErrorAccountCase", {earlier->name, account->name});
        }
    }
    return std::nullopt;
}

// A local change goes into LocalAccounts at once, so web logins use it before Accept writes
// Engine.ini.
void UsersModel::setRows(UsersList list, std::vector<UsersRow> rows) {
    if (list == UsersList::Server)
        serverAccounts_.workingCopy() = fromRows<ServerAccount>(rows);
    else
        localAccounts_.setEntries(fromRows<LocalAccount>(rows));
    announce(list);
}

void UsersModel::announce(UsersList list) {
    // A list that shrank below its selection would show one row highlighted and act on none.
    UsersCell& cell = selection_[index(list)];
    // Row 0 is the title row, so an empty list still clamps to 1. For example, a selection on row
    // 5 of a list cut to 3 rows moves to row 3.
    const int last = std::max(1, static_cast<int>(rows(list).size()));
    cell.row = std::clamp(cell.row, 1, last);
    Q_EMIT rowsChanged(list);
}

std::optional<UsersModel::Selected> UsersModel::selected() const {
    std::vector<UsersRow> rows = this->rows(active_);
    const int row = selection(active_).row;
    // Row 1 maps to index 0; a selection past the end, such as on an empty list, selects nothing.
    if (row < 1 || static_cast<std::size_t>(row) > rows.size())
        return std::nullopt;
    return Selected{std::move(rows), static_cast<std::size_t>(row - 1)};
}

UsersResult UsersModel::add(const std::string& user, const std::string& password) {
    if (inert())
        return answer(UsersOutcome::Inert);
    if (blankOnceTrimmed(user) || blankOnceTrimmed(password))
        return answer(UsersOutcome::Ignored);
    // The list the account was typed for: the operator may switch tabs while the server is asked.
    const UsersList list = active_;
    if (list == UsersList::Server) {
        // The limit counts the working copy, so rows added since the last Accept count too.
        if (serverAccounts_.workingCopy().size() >= serverAccountLimit)
            return answer(UsersOutcome::Warned, {warning("svb_ErrorLimit")});
        if (!serverAccounts_.test(user)) {
            // The test may fail because the engine began closing while it ran; that case is
            // reported as Inert rather than as a name in use.
            if (engine_.closingDown())
                return answer(UsersOutcome::Inert);
            return answer(UsersOutcome::Warned, {warning("svb_UserInUse")});
        }
    }
    // The rows are read again after the server test, so the new row is appended to the list as it
    // is now.
    std::vector<UsersRow> added = rows(list);
    added.push_back({user, password});
    setRows(list, std::move(added));
    return answer(UsersOutcome::Done);
}

UsersResult UsersModel::deleteSelected() {
    if (inert())
        return answer(UsersOutcome::Inert);
    auto selected = this->selected();
    if (!selected)
        return answer(UsersOutcome::Ignored);
    std::vector<UsersRow>& rows = selected->rows;
    // The selection is 1-based, but selected->row is already the 0-based index.
    rows.erase(rows.begin() + static_cast<long>(selected->row));
    setRows(active_, std::move(rows));
    return answer(UsersOutcome::Done);
}

std::optional<UsersEditForm> UsersModel::editForm() const {
    auto selected = this->selected();
    if (!selected)
        return std::nullopt;
    // With repeated names the form shows the first row's password, the one the lookup and the save
    // use.
    const std::string name = selected->rows[selected->row].name;
    // The password shown is the one stored for the name.
    return UsersEditForm{name, firstNamed(selected->rows, name).password, active_ == UsersList::Server};
}

UsersResult UsersModel::edit(const std::string& user, const std::string& password) {
    if (inert())
        return answer(UsersOutcome::Inert);
    auto selected = this->selected();
    if (!selected)
        return answer(UsersOutcome::Ignored);
    std::vector<UsersRow>& rows = selected->rows;
    if (active_ == UsersList::Local)
        rows[selected->row].name = user;
    // Only the first row with the resulting name gets the password. For example, with rows [a/1,
    // b/2, a/3], renaming row 3 to b changes b/2's password and leaves the edited row's password
    // unchanged.
    firstNamed(rows, rows[selected->row].name).password = password;
    setRows(active_, std::move(rows));
    return answer(UsersOutcome::Done);
}

UsersResult UsersModel::reload() {
    if (inert())
        return answer(UsersOutcome::Inert);
    // Only the server list is reloaded; local edits stay as they are.
    serverAccounts_.load();
    announce(UsersList::Server);
    return answer(UsersOutcome::Done);
}

UsersResult UsersModel::accept() {
    if (inert())
        return answer(UsersOutcome::Inert);
    // The save's own check, before anything goes out, so a refused list never leaves the server's sent
    // and the local one lost.
    if (std::optional<UsersWarning> refused = localAccountsWarning())
        return answer(UsersOutcome::Warned, {std::move(*refused)});
    // The dialog closes even when warnings follow, since Accept carries out as much as it can.
    UsersResult result = answer(UsersOutcome::Done, {}, true);
    for (const std::string& constant : serverAccounts_.applyServerUsers())
        result.warnings.push_back(warning(constant));
    // Applying may have changed the working copy, so its selection is clamped again.
    announce(UsersList::Server);
    try {
        // Whether or not a server step failed.
        engine_.applySettings(ApplyFlag::SaveLocalAccounts);
    } catch (const std::exception& error) {
        engine_.reportError(error);
        result.warnings.push_back(warning("svb_ErrorSaveAccounts", {error.what()}));
    }
    // Server and save warnings both turn the outcome into Warned, but closeDialog stays true.
    if (!result.warnings.empty())
        result.outcome = UsersOutcome::Warned;
    return result;
}

UsersResult UsersModel::cancel() {
    if (inert())
        return answer(UsersOutcome::Inert);
    UsersResult result = answer(UsersOutcome::Done, {}, true);
    serverAccounts_.discardEdits();
    announce(UsersList::Server);
    try {
        // The server list is already discarded, so a failed local load still closes the dialog,
        // only with a warning.
        localAccounts_.loadLocalAccounts();
    } catch (const std::exception& error) {
        engine_.reportError(error);
        result = answer(UsersOutcome::Warned, {warning("svb_ErrorLoadAccounts", {error.what()})}, true);
    }
    announce(UsersList::Local);
    return result;
}

} // namespace sentrovel
