/*
 * Keeps the engine's own web accounts as an in-memory list that is filled from and written back to
 * the accounts section of a profile file, and checks login attempts against it. The list sits
 * behind a shared mutex: lookups and copies take a shared lock and replacing the list takes an
 * exclusive one. Loading and saving never hold the lock while reading or writing the file. They
 * build or copy a whole vector and swap it in or out through setEntries and entries. Before
 * writing, accountsProblem validates the list, and saving keeps only the first entry of each exact
 * name, the same entry that checkLocalAccount reads.
 */
#include "LocalAccounts.h"

#include "base/ConstantTime.h"
#include "core/EngineSettings.h"

#include <mutex>
#include <stdexcept>

namespace sentrovel {

namespace {

// Exact, case-sensitive match in list order; returns nullptr for an empty list or an unknown name.
const LocalAccount* firstNamed(const std::vector<LocalAccount>& entries, const std::string& name) {
    for (const auto& entry : entries) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

} // namespace

// The name is checked before the password, so an account that breaks both rules reports only its
// name.
std::string accountProblem(const LocalAccount& account) {
    if (const std::string problem = ProfileText::keyProblem(account.name, account.password); !problem.empty())
        return "A user name " + problem + ": " + account.name;
    if (const std::string problem = ProfileText::valueProblem(account.password); !problem.empty())
        return "A password " + problem + ": " + account.name;
    return {};
}

std::string accountsProblem(const std::vector<LocalAccount>& accounts) {
    // Each account is checked against all earlier ones, so the first offending pair in list order
    // is the one reported. Exact duplicates with different passwords pass, because saving drops
    // the later ones.
    for (auto account = accounts.begin(); account != accounts.end(); ++account) {
        if (const std::string problem = accountProblem(*account); !problem.empty())
            return problem;
        // The file reads a name in another case with the password of the first of its name.
        for (auto earlier = accounts.begin(); earlier != account; ++earlier) {
            if (earlier->name != account->name && ProfileText::sameName(earlier->name, account->name) &&
                earlier->password != account->password)
                return "User names that differ only in case cannot have different passwords: " +
                       earlier->name + ", " + account->name;
        }
    }
    return {};
}

void LocalAccounts::loadLocalAccounts() {
    std::vector<LocalAccount> loaded;
    // The section's entries are moved out, since the returned vector is not used again.
    for (auto& entry : file_.readSection(keys::AccountsSection))
        loaded.push_back({std::move(entry.name), std::move(entry.value)});
    // The new list is built outside the lock and swapped in whole, so a concurrent check sees
    // either the old list or the new one.
    setEntries(std::move(loaded));
}

void LocalAccounts::saveLocalAccounts() const {
    // One copy taken under the lock, so validation and writing see the same list even if
    // setEntries runs meanwhile.
    const std::vector<LocalAccount> list = entries();
    if (const std::string problem = accountsProblem(list); !problem.empty())
        throw std::invalid_argument(problem);
    // One line per name, with the password of its first entry, as the lookup uses it.
    std::vector<ProfileEntry> lines;
    for (const auto& account : list) {
        // Keeps only the first entry of each name. For example, [a=1, b=2, a=3] writes a=1 and
        // b=2.
        if (firstNamed(list, account.name) == &account)
            lines.push_back({account.name, account.password});
    }
    file_.edit().replaceSection(keys::AccountsSection, std::move(lines)).commit();
}

bool LocalAccounts::checkLocalAccount(const std::string& name, const std::string& password) const {
    std::shared_lock lock(mutex_);
    const LocalAccount* account = firstNamed(entries_, name);
    // An unknown name returns false without comparing any password.
    return account != nullptr && constantTimeEquals(password, account->password);
}

std::size_t LocalAccounts::count() const {
    std::shared_lock lock(mutex_);
    return entries_.size();
}

std::vector<LocalAccount> LocalAccounts::entries() const {
    std::shared_lock lock(mutex_);
    return entries_;
}

void LocalAccounts::setEntries(std::vector<LocalAccount> entries) {
    std::unique_lock lock(mutex_);
    entries_ = std::move(entries);
}

} // namespace sentrovel
