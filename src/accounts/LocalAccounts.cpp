#include "LocalAccounts.h"

#include "core/ConstantTime.h"
#include "core/EngineSettings.h"

#include <cctype>
#include <mutex>
#include <stdexcept>

namespace sentrovel {

namespace {

bool hasOuterBlanks(const std::string& text) {
    return !text.empty() && (std::isspace(static_cast<unsigned char>(text.front())) ||
                             std::isspace(static_cast<unsigned char>(text.back())));
}

bool hasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

const LocalAccount* firstNamed(const std::vector<LocalAccount>& entries, const std::string& name) {
    for (const auto& entry : entries) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

} // namespace

std::string accountProblem(const LocalAccount& account) {
    if (account.name.empty())
        return "A user name cannot be empty.";
    if (account.name.find('=') != std::string::npos)
        return "A user name cannot contain \"=\": " + account.name;
    if (account.name.front() == '[' || account.name.front() == ';')
        return "A user name cannot start with \"[\" or \";\": " + account.name;
    if (hasLineBreak(account.name) || hasLineBreak(account.password))
        return "A user name or password cannot contain a line break: " + account.name;
    if (hasOuterBlanks(account.name) || hasOuterBlanks(account.password))
        return "A user name or password cannot start or end with a blank: " + account.name;
    return {};
}

void LocalAccounts::LoadLocalAccounts() {
    std::vector<LocalAccount> loaded;
    for (auto& entry : file_.readSection(keys::AccountsSection))
        loaded.push_back({std::move(entry.name), std::move(entry.value)});
    setEntries(std::move(loaded));
}

void LocalAccounts::SaveLocalAccounts() const {
    const std::vector<LocalAccount> list = entries();
    for (const auto& account : list) {
        if (const std::string problem = accountProblem(account); !problem.empty())
            throw std::invalid_argument(problem);
    }
    ProfileFile::Edit edit = file_.edit();
    edit.eraseSection(keys::AccountsSection);
    for (const auto& account : list)
        edit.writeString(keys::AccountsSection, account.name, firstNamed(list, account.name)->password);
    edit.commit();
}

bool LocalAccounts::CheckLocalAccount(const std::string& name, const std::string& password) const {
    std::shared_lock lock(mutex_);
    const LocalAccount* account = firstNamed(entries_, name);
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
