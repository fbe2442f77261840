#pragma once

#include "base/ProfileFile.h"
#include "base/SettingsKeys.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace sentrovel {

// Typed reads through the key table.
long readInteger(const ProfileReading& file, const IntegerKey& key);
bool readFlag(const ProfileReading& file, const IntegerKey& key);
std::string readText(const ProfileReading& file, const TextKey& key);
// A folder always ends in "/"; an empty value falls back to the default.
std::filesystem::path readFolder(const ProfileReading& file, const FolderKey& key,
                                 const std::filesystem::path& dataFolder);
// A file: an empty value falls back to the default, a relative one lies in the data folder.
std::filesystem::path readFile(const ProfileReading& file, const FileKey& key,
                               const std::filesystem::path& dataFolder);
// Appends "/" to a folder text that does not end in one.
std::filesystem::path asFolder(std::string text);
// A value within the key's floor and ceiling.
long keptInBounds(const IntegerKey& key, long value);

// The four checkout periods, in milliseconds, and the checkout switch.
struct IpCheckSettings {
    long period = keys::IPCheckPeriod.fallback;
    long retryPeriod = keys::IPCheckRetryPeriod.fallback;
    long exceptionPeriod = keys::IPCheckExceptionPeriod.fallback;
    long updatePeriod = keys::IPCheckUpdatePeriod.fallback;
    bool active = true;

    // Each period is kept within its key's bounds; a floor (tests only) replaces the minimums.
    void raiseToMinimums(std::optional<long> floor = std::nullopt);
};

struct FolderSettings {
    std::filesystem::path log, monitorIni, captureSnaps, captureWeb, messages;
};

// The encrypted port beside the plain one.
struct HttpsSettings {
    bool active = false;
    long port = keys::HTTPSPort.fallback;
    std::filesystem::path certificateFile, keyFile;
};

// Every value start-up reads from Engine.ini.
struct EngineSettings {
    int language = keys::Language.fallback;
    FolderSettings folders;
    std::optional<long> left, top;
    bool startMinimizedTray = true;
    long maxSizeLogs = keys::MaxSizeLogs.fallback;
    bool adminLog = false;
    // Kept as read, so a value no port can have fails the start instead of wrapping to another port.
    long httpServerPort = keys::HTTPServerPort.fallback;
    bool httpServerActive = true;
    long sessionTimeOutSeconds = keys::SessionTimeOut.fallback;
    long maxBodySize = keys::MaxBodySize.fallback;
    long idleTimeoutSeconds = keys::IdleTimeout.fallback;
    long headerTimeoutSeconds = keys::HeaderTimeout.fallback;
    long maxConnections = keys::MaxConnections.fallback;
    long maxConnectionsPerAddress = keys::MaxConnectionsPerAddress.fallback;
    long maxSessions = keys::MaxSessions.fallback;
    long maxPendingBytes = keys::MaxPendingBytes.fallback;
    HttpsSettings https;
    long authMode = keys::AuthMode.fallback;
    bool videoRelay = keys::VideoRelay.fallback != 0;
    std::string ipServer = keys::IPServer.fallback;
    std::chrono::milliseconds ipServerConnectTimeout =
        std::chrono::seconds(keys::IPServerConnectTimeout.fallback);
    std::chrono::milliseconds ipServerTimeout = std::chrono::seconds(keys::IPServerTimeout.fallback);
    IpCheckSettings ipCheck;
    // What reading found unusable and how it was taken, for the log once it is open.
    std::vector<std::string> warnings;
};

// Reads the folders, then every other key, with defaults and bounds applied, in one read of the file.
// A period floor replaces the checkout periods' minimums: for tests only, never read from a file.
EngineSettings readEngineSettings(const ProfileFile& file, const std::filesystem::path& dataFolder,
                                  std::optional<long> periodFloor = std::nullopt);

} // namespace sentrovel
