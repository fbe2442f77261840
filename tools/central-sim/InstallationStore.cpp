/*
 * Keeps each installation in a text file named after its license, parsed and written through one
 * table of names and members. load and save take no lock, so they run only under the store's
 * mutex, held by find, all and update. load starts an unknown license from the initial accounts,
 * while find first checks that the file exists, so a license never seen gives nullopt instead.
 */
#include "InstallationStore.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace sentrovel::sim {

namespace fs = std::filesystem;

namespace {

// The order here is the order of the lines in each saved file.
const std::pair<const char*, std::string Installation::*> fields[] = {
    {"license", &Installation::license},     {"customer", &Installation::customer},
    {"accesskey", &Installation::accessKey}, {"publicip", &Installation::publicIP},
    {"localip", &Installation::localIP},     {"hostid", &Installation::hostId},
    {"version", &Installation::version},     {"lastseen", &Installation::lastSeen},
};

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> parts;
    std::stringstream in(line);
    std::string part;
    while (std::getline(in, part, '\t'))
        parts.push_back(part);
    return parts;
}

void readInto(std::istream& in, Installation& installation) {
    std::string line;
    while (std::getline(in, line)) {
        const auto parts = splitTabs(line);
        if (parts.size() == 3 && parts[0] == "account") {
            installation.accounts.push_back({parts[1], parts[2]});
            continue;
        }
        // Only a two-part line with a known name sets a member; other lines are skipped, and a
        // name repeated later in the file wins.
        for (const auto& [name, member] : fields)
            if (parts.size() == 2 && parts[0] == name)
                installation.*member = parts[1];
    }
}

// A license as a file name: letters, digits, "-" and "_" stay, anything else becomes %XX.
std::string fileSafe(const std::string& text) {
    std::string safe;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_') {
            safe += static_cast<char>(c);
        } else {
            char escaped[4];
            // Example: a space (0x20) becomes "%20", so "AB 1" is stored as "AB%201.txt"; "%" is
            // escaped too, so two licenses never share a file.
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            safe += escaped;
        }
    }
    return safe;
}

} // namespace

InstallationStore::InstallationStore(fs::path folder, std::vector<SimAccount> initialAccounts)
    : folder_(std::move(folder)), initialAccounts_(std::move(initialAccounts)) {
    fs::create_directories(folder_);
}

fs::path InstallationStore::fileOf(const std::string& license) const {
    return folder_ / (fileSafe(license) + ".txt");
}

Installation InstallationStore::load(const std::string& license) const {
    Installation installation;
    std::ifstream in(fileOf(license));
    if (in)
        readInto(in, installation);
    else
        installation.accounts = initialAccounts_;
    // The argument overrides any license line the file holds.
    installation.license = license;
    return installation;
}

void InstallationStore::save(const Installation& installation) const {
    const fs::path file = fileOf(installation.license);
    const fs::path temporary = file.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const auto& [name, member] : fields)
            out << name << '\t' << installation.*member << '\n';
        for (const auto& account : installation.accounts)
            out << "account\t" << account.name << '\t' << account.password << '\n';
    }
    // The temporary name ends in ".tmp", so all() never lists it, and the rename replaces the old
    // file in one step.
    fs::rename(temporary, file);
}

std::optional<Installation> InstallationStore::find(const std::string& license) const {
    std::lock_guard lock(mutex_);
    if (!fs::exists(fileOf(license)))
        return std::nullopt;
    return load(license);
}

std::vector<Installation> InstallationStore::all() const {
    std::lock_guard lock(mutex_);
    std::vector<Installation> installations;
    for (const auto& entry : fs::directory_iterator(folder_)) {
        if (entry.path().extension() != ".txt")
            continue;
        Installation installation;
        std::ifstream in(entry.path());
        // The license comes from the file's own license line, not from the file's name.
        readInto(in, installation);
        installations.push_back(std::move(installation));
    }
    return installations;
}

} // namespace sentrovel::sim
