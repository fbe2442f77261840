#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sentrovel {

// Who this installation is to the central server.
struct InstallationIdentity {
    std::string installationId;
    std::string customerId;
    std::string customerKey;
    std::string webUser;
    std::string webPassword;
    std::string hostId;
};

struct IdentityReading {
    InstallationIdentity identity;
    std::vector<std::string> missing; // what could not be read, in words for the log
};

// Reads [Installation] of Installation.ini; missing values stay empty and are named.
IdentityReading readInstallationIdentity(const std::filesystem::path& file);

// "/trk-update.php?license=" + id + "&customer=" + customer + "&key=" + key, values as they are.
std::string composeRequestPrefix(const InstallationIdentity& identity);

} // namespace sentrovel
