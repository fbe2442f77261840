#pragma once

#include "base/ProfileFile.h"
#include "core/EngineServices.h"

#include <shared_mutex>
#include <string>
#include <vector>

namespace sentrovel {

struct LocalAccount {
    std::string name;
    std::string password;
};

// The web accounts the engine keeps itself, in [Accounts] of Engine.ini, one
// "name=password" line each, in list order. Changed and saved on the main
// thread, checked by connection threads: each lookup sees the list wholly
// before or wholly after a change.
class LocalAccounts final : public LocalAccountsControl {
public:
    explicit LocalAccounts(ProfileFile engineIni) : file_(std::move(engineIni)) {}

    // Replaces the list with the section's entries, in file order.
    void loadLocalAccounts();
    // Rewrites the section from the list in one atomic write; an empty list
    // leaves no section. Throws std::invalid_argument, writing nothing, when the
    // list could not be read back as it is (see accountsProblem).
    void saveLocalAccounts() const;
    // True when the first entry with that exact name has exactly that password.
    bool checkLocalAccount(const std::string& name, const std::string& password) const;

    std::size_t count() const;
    std::vector<LocalAccount> entries() const;
    void setEntries(std::vector<LocalAccount> entries);

    void load() override { loadLocalAccounts(); }
    void save() override { saveLocalAccounts(); }

private:
    ProfileFile file_;
    mutable std::shared_mutex mutex_;
    std::vector<LocalAccount> entries_;
};

// Why an account cannot be stored as a profile line and read back unchanged
// (the name or password rules of ProfileText); empty when it can.
std::string accountProblem(const LocalAccount& account);
// The same for a whole list, which also cannot give two names that differ only in case
// different passwords (the file reads the second with the first's password).
std::string accountsProblem(const std::vector<LocalAccount>& accounts);

} // namespace sentrovel
