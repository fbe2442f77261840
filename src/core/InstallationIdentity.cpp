/*
 * Reads the six identity values from the [Installation] section of a profile file, naming each one
 * it cannot find, and joins three of them into the server request's path and query.
 */
#include "InstallationIdentity.h"

#include "base/ProfileFile.h"

namespace sentrovel {

IdentityReading readInstallationIdentity(const std::filesystem::path& file) {
    IdentityReading reading;
    // A missing file ends the reading at once: one entry names the file, and every value stays
    // empty.
    if (!std::filesystem::exists(file)) {
        reading.missing.push_back("file " + file.string());
        return reading;
    }
    const ProfileReading profile = ProfileFile(file).read();
    const auto read = [&](const char* key, std::string& into) {
        // This default marks a key that is absent; a key that is present but empty stays empty and
        // is not named as missing.
        constexpr const char* absent = "\x01";
        into = profile.readString("Installation", key, absent);
        if (into == absent) {
            into.clear();
            reading.missing.push_back(std::string("[Installation] ") + key);
        }
    };
    InstallationIdentity& id = reading.identity;
    read("InstallationId", id.installationId);
    read("CustomerId", id.customerId);
    read("CustomerKey", id.customerKey);
    read("WebUser", id.webUser);
    read("WebPassword", id.webPassword);
    read("HostId", id.hostId);
    return reading;
}

std::string composeRequestPrefix(const InstallationIdentity& identity) {
    return "/trk-update.php?license=" + identity.installationId + "&customer=" + identity.customerId +
           "&key=" + identity.customerKey;
}

} // namespace sentrovel
