#pragma once

#include <QObject>
#include <optional>
#include <string>
#include <vector>

namespace sentrovel {

class Engine;
class LocalAccounts;
class ServerAccounts;

// The users dialog's two tabs, by tab index.
enum class UsersList { Server = 0, Local = 1 };

struct UsersRow {
    std::string name;
    std::string password;

    bool operator==(const UsersRow&) const = default;
};

// A cell of a list; rows count from 1 (row 0 is the title row).
struct UsersCell {
    int column = 0;
    int row = 1;
};

// A warning the dialog shows in a message box with one OK button.
struct UsersWarning {
    std::string constant; // the language constant (svb_ErrorLimit ...), empty for the engine's own text
    std::string text;     // in the current language
};

enum class UsersOutcome {
    Done,    // carried out
    Ignored, // nothing to do (a blank field, no row selected)
    Warned,  // see the warnings; for Accept, carried out as far as it could be
    Inert,   // nothing done: a server command is in flight, or the engine is closing
};

struct UsersResult {
    UsersOutcome outcome = UsersOutcome::Done;
    std::vector<UsersWarning> warnings; // one message box each, in this order
    bool closeDialog = false;           // Accept and Cancel: empty both fields and close
};

// What the edit dialog opens with.
struct UsersEditForm {
    std::string name;
    std::string password;
    bool nameReadOnly = false; // a server account keeps its name
};

// The users dialog without its widgets: the server accounts' working copy and the
// local accounts, the active tab, a selection per list, and the operations behind
// the buttons. Changes on the local list take effect for the web login at once and
// reach Engine.ini on Accept; changes on the server list reach the central server
// on Accept. Main thread only; while a server command waits for its reply every
// operation is inert (busy()), so the dialog never starts a second one.
class UsersModel : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t serverAccountLimit = 10;

    UsersModel(Engine& engine, ServerAccounts& serverAccounts, LocalAccounts& localAccounts);

    UsersList activeList() const { return active_; }
    void setActiveList(UsersList list) { active_ = list; }
    std::vector<UsersRow> rows(UsersList list) const;
    UsersCell selection(UsersList list) const { return selection_[index(list)]; }
    // Selecting a cell is always allowed.
    void select(UsersList list, UsersCell cell) { selection_[index(list)] = cell; }
    // serverUsersBusy: a server command waits for its reply.
    bool busy() const;

    // "Add user": blank fields (once trimmed) do nothing; on the server list at most
    // 10 accounts (svb_ErrorLimit, those added since the last Accept included) and one
    // Test command for the name (svb_UserInUse when it is taken or the test fails).
    // The fields' texts are stored as typed, untrimmed.
    UsersResult add(const std::string& user, const std::string& password);
    // "Delete user": the active list's selected row.
    UsersResult deleteSelected();
    // "Edit user" (also a double-click on the server list): the selected row, or none.
    std::optional<UsersEditForm> editForm() const;
    // The edit dialog's Accept: the selected row gets the name (a server account keeps
    // its own), then the first row with that name gets the password.
    UsersResult edit(const std::string& user, const std::string& password);
    // "Reload server web users list": unsent changes of the server list are replaced.
    UsersResult reload();
    // "Accept": the server list's changes go to the central server (deletes, edits, adds,
    // a reload after a failure: svb_ErrorDelete, svb_ErrorEdit, svb_ErrorAdd), then the
    // local list is saved. A local account that Engine.ini cannot hold is named before
    // anything is sent, written or erased (svb_ErrorAccount, svb_ErrorAccountCase), and the dialog stays
    // open.
    UsersResult accept();
    // "Cancel": the server list as last confirmed by the server, the local list re-read from Engine.ini.
    UsersResult cancel();

Q_SIGNALS:
    // The list's rows changed (the dialog shows it again, with its selection, which is on one of
    // its rows whenever it has any).
    void rowsChanged(sentrovel::UsersList list);

private:
    static std::size_t index(UsersList list) { return static_cast<std::size_t>(list); }
    bool inert() const;
    UsersWarning warning(const std::string& constant, const std::vector<std::string>& arguments = {}) const;
    // Why Engine.ini cannot hold the local list as it is (svb_ErrorAccount, svb_ErrorAccountCase), if it
    // cannot.
    std::optional<UsersWarning> localAccountsWarning() const;
    // The active list's rows and the index of the selected one, when one is selected.
    struct Selected {
        std::vector<UsersRow> rows;
        std::size_t row;
    };
    std::optional<Selected> selected() const;
    void setRows(UsersList list, std::vector<UsersRow> rows);
    // Every change of a list's rows: its selection back on a row of the list, then rowsChanged.
    void announce(UsersList list);

    Engine& engine_;
    ServerAccounts& serverAccounts_;
    LocalAccounts& localAccounts_;
    UsersList active_ = UsersList::Server;
    UsersCell selection_[2];
};

} // namespace sentrovel
