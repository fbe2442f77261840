#pragma once

#include "ProfileFile.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace sentrovel {

// One row of the key table: where a setting lives, its default and its floor.
struct IntegerKey {
    const char* section;
    const char* name;
    long fallback;
    std::optional<long> minimum = std::nullopt;
};

struct FolderKey {
    const char* section;
    const char* name;
    const char* belowDataFolder; // default: the data folder + this
};

struct FileKey {
    const char* section;
    const char* name;
    const char* inDataFolder; // default: this name in the data folder
};

struct TextKey {
    const char* section;
    const char* name;
    const char* fallback;
};

namespace keys {
inline constexpr IntegerKey Language{"General", "Language", -1};
inline constexpr FolderKey LogPath{"General", "LogPath", "Logs/"};
inline constexpr FolderKey MonitorIniPath{"General", "MonitorIniPath", ""};
inline constexpr FolderKey CaptureSnapsPath{"General", "CaptureSnapsPath", "Captures/Snaps/"};
inline constexpr FolderKey CaptureWebPath{"General", "CaptureWebPath", "Captures/Web/"};
inline constexpr FolderKey HTTPServerMessagesPath{"General", "HTTPServerMessagesPath", "Messages/"};
inline constexpr const char* Left = "Left"; // defaults depend on the screen
inline constexpr const char* Top = "Top";
inline constexpr IntegerKey StartMinimizedTray{"General", "StartMinimizedTray", 1};
inline constexpr IntegerKey MaxSizeLogs{"General", "MaxSizeLogs", 100};
inline constexpr IntegerKey AdminLog{"Admin", "Log", 0};
inline constexpr IntegerKey HTTPServerPort{"HTTP", "HTTPServerPort", 80};
inline constexpr IntegerKey HTTPServerActive{"HTTP", "HTTPServerActive", 1};
inline constexpr IntegerKey SessionTimeOut{"HTTP", "SessionTimeOut", 240};
inline constexpr IntegerKey AuthMode{"HTTP", "AuthMode", 0};
// Bounds that keep one client from exhausting the server's memory or threads (bytes, seconds, count).
inline constexpr IntegerKey MaxBodySize{"HTTP", "MaxBodySize", 1048576, 0};
inline constexpr IntegerKey IdleTimeout{"HTTP", "IdleTimeout", 300, 1};
inline constexpr IntegerKey HeaderTimeout{"HTTP", "HeaderTimeout", 30, 1};
inline constexpr IntegerKey MaxConnections{"HTTP", "MaxConnections", 1024, 1};
inline constexpr IntegerKey MaxConnectionsPerAddress{"HTTP", "MaxConnectionsPerAddress", 256, 1};
inline constexpr IntegerKey MaxSessions{"HTTP", "MaxSessions", 10000, 1};
inline constexpr IntegerKey HTTPSActive{"HTTPS", "HTTPSActive", 0};
inline constexpr IntegerKey HTTPSPort{"HTTPS", "HTTPSPort", 8443};
inline constexpr FileKey CertificateFile{"HTTPS", "CertificateFile", "Certificate.pem"};
inline constexpr FileKey KeyFile{"HTTPS", "KeyFile", "CertificateKey.pem"};
inline constexpr TextKey IPServer{"IPCheck", "IPServer", "http://www.morvena.com"};
inline constexpr IntegerKey IPCheckPeriod{"IPCheck", "IPCheckPeriod", 120000, 120000};
inline constexpr IntegerKey IPCheckRetryPeriod{"IPCheck", "IPCheckRetryPeriod", 15000, 15000};
inline constexpr IntegerKey IPCheckExceptionPeriod{"IPCheck", "IPCheckExceptionPeriod", 15000, 15000};
inline constexpr IntegerKey IPCheckUpdatePeriod{"IPCheck", "IPCheckUpdatePeriod", 300000, 300000};
inline constexpr IntegerKey IPCheckActive{"IPCheck", "IPCheckActive", 1};
// Seconds; without them a central server that never answers would stall the checkout for good.
inline constexpr IntegerKey IPServerConnectTimeout{"IPCheck", "IPServerConnectTimeout", 15, 1};
inline constexpr IntegerKey IPServerTimeout{"IPCheck", "IPServerTimeout", 60, 1};
inline constexpr const char* AccountsSection = "Accounts";
} // namespace keys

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
long raisedToMinimum(const IntegerKey& key, long value);

// The longest checkout period: whole seconds whose milliseconds a timer can count (32 bits).
inline constexpr long largestPeriodSeconds = std::numeric_limits<std::int32_t>::max() / 1000;

// The four checkout periods, in milliseconds, and the checkout switch.
struct IpCheckSettings {
    long period = keys::IPCheckPeriod.fallback;
    long retryPeriod = keys::IPCheckRetryPeriod.fallback;
    long exceptionPeriod = keys::IPCheckExceptionPeriod.fallback;
    long updatePeriod = keys::IPCheckUpdatePeriod.fallback;
    bool active = true;

    // Each period below its minimum is replaced by the minimum, and one above the longest by the
    // longest; a floor (tests only) replaces the minimums.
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
    int language = -1;
    FolderSettings folders;
    std::optional<long> left, top;
    bool startMinimizedTray = true;
    long maxSizeLogs = 100;
    bool adminLog = false;
    // Kept as read, so a value no port can have fails the start instead of wrapping to another port.
    long httpServerPort = keys::HTTPServerPort.fallback;
    bool httpServerActive = true;
    long sessionTimeOutSeconds = 240;
    long maxBodySize = keys::MaxBodySize.fallback;
    long idleTimeoutSeconds = keys::IdleTimeout.fallback;
    long headerTimeoutSeconds = keys::HeaderTimeout.fallback;
    long maxConnections = keys::MaxConnections.fallback;
    long maxConnectionsPerAddress = keys::MaxConnectionsPerAddress.fallback;
    long maxSessions = keys::MaxSessions.fallback;
    HttpsSettings https;
    long authMode = 0;
    std::string ipServer;
    std::chrono::milliseconds ipServerConnectTimeout{15000};
    std::chrono::milliseconds ipServerTimeout{60000};
    IpCheckSettings ipCheck;
    // What reading found unusable and how it was taken, for the log once it is open.
    std::vector<std::string> warnings;
};

// Reads the folders, then every other key, with defaults and minimums applied, in one read of the file.
// A period floor replaces the checkout periods' minimums: for tests only, never read from a file.
EngineSettings readEngineSettings(const ProfileFile& file, const std::filesystem::path& dataFolder,
                                  std::optional<long> periodFloor = std::nullopt);

} // namespace sentrovel
