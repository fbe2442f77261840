#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sentrovel::sim {

struct SimAccount {
    std::string name;
    std::string password;
};

// What the simulator knows of one installation: the values its last commands
// carried and its web accounts.
struct Installation {
    std::string license;
    std::string customer;
    std::string accessKey;
    std::string publicIP;
    std::string localIP;
    std::string hostId;
    std::string version;
    std::string lastSeen;
    std::vector<SimAccount> accounts;
};

// Installations by license, each kept in a small file of its own in the data
// folder ("<license>.txt", one "field<TAB>value" line per value and
// "account<TAB>name<TAB>password" per account), so they survive a restart.
// Safe to use from the server's threads.
class InstallationStore {
public:
    // An installation seen for the first time starts with `initialAccounts`.
    explicit InstallationStore(std::filesystem::path folder, std::vector<SimAccount> initialAccounts = {});

    // Reads, changes and writes back one installation under the store's lock.
    template <typename Change> auto update(const std::string& license, Change change) {
        std::lock_guard lock(mutex_);
        Installation installation = load(license);
        auto result = change(installation);
        save(installation);
        return result;
    }
    std::optional<Installation> find(const std::string& license) const;
    std::vector<Installation> all() const;

private:
    Installation load(const std::string& license) const;
    void save(const Installation& installation) const;
    std::filesystem::path fileOf(const std::string& license) const;

    std::filesystem::path folder_;
    std::vector<SimAccount> initialAccounts_;
    mutable std::mutex mutex_;
};

} // namespace sentrovel::sim
