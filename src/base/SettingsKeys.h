#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace sentrovel {

// One row of the key table: where a setting lives, its default, its floor and its ceiling.
// A value read below the floor is taken as the floor, one above the ceiling as the ceiling.
struct IntegerKey {
    const char* section;
    const char* name;
    long fallback;
    std::optional<long> minimum = std::nullopt;
    std::optional<long> maximum = std::nullopt;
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

// The longest checkout period: whole seconds whose milliseconds a timer can count (32 bits).
inline constexpr long largestPeriodSeconds = std::numeric_limits<std::int32_t>::max() / 1000;
// The longest time-out a key takes, a year: counted in nanoseconds from now it is far from overflowing.
inline constexpr long longestTimeOutSeconds = 365L * 24 * 3600;
// The most connections a key asks for: the kernel's usual ceiling on one process's open files.
inline constexpr long mostConnections = 1048576;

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
inline constexpr IntegerKey SessionTimeOut{"HTTP", "SessionTimeOut", 240, std::nullopt,
                                           longestTimeOutSeconds};
inline constexpr IntegerKey AuthMode{"HTTP", "AuthMode", 0};
// 1: the video page over plain HTTP gives the video through the engine too (over HTTPS it always does).
inline constexpr IntegerKey VideoRelay{"HTTP", "VideoRelay", 0};
// Bounds that keep one client from exhausting the server's memory or threads (bytes, seconds, count).
inline constexpr IntegerKey MaxBodySize{"HTTP", "MaxBodySize", 1048576, 0, 1L << 30};
inline constexpr IntegerKey IdleTimeout{"HTTP", "IdleTimeout", 300, 1, longestTimeOutSeconds};
inline constexpr IntegerKey HeaderTimeout{"HTTP", "HeaderTimeout", 30, 1, longestTimeOutSeconds};
inline constexpr IntegerKey MaxConnections{"HTTP", "MaxConnections", 1024, 1, mostConnections};
inline constexpr IntegerKey MaxConnectionsPerAddress{"HTTP", "MaxConnectionsPerAddress", 256, 1,
                                                     mostConnections};
inline constexpr IntegerKey MaxSessions{"HTTP", "MaxSessions", 10000, 1, 1000000};
inline constexpr IntegerKey MaxPendingBytes{"HTTP", "MaxPendingBytes", 16L << 20, 64L << 10, 1L << 30};
inline constexpr IntegerKey HTTPSActive{"HTTPS", "HTTPSActive", 0};
inline constexpr IntegerKey HTTPSPort{"HTTPS", "HTTPSPort", 8443};
inline constexpr FileKey CertificateFile{"HTTPS", "CertificateFile", "Certificate.pem"};
inline constexpr FileKey KeyFile{"HTTPS", "KeyFile", "CertificateKey.pem"};
inline constexpr TextKey IPServer{"IPCheck", "IPServer", "http://www.morvena.com"};
// Milliseconds; a longer period would wrap when a timer takes it, and check at once, over and over.
inline constexpr IntegerKey IPCheckPeriod{"IPCheck", "IPCheckPeriod", 120000, 120000,
                                          largestPeriodSeconds * 1000};
inline constexpr IntegerKey IPCheckRetryPeriod{"IPCheck", "IPCheckRetryPeriod", 15000, 15000,
                                               largestPeriodSeconds * 1000};
inline constexpr IntegerKey IPCheckExceptionPeriod{"IPCheck", "IPCheckExceptionPeriod", 15000, 15000,
                                                   largestPeriodSeconds * 1000};
inline constexpr IntegerKey IPCheckUpdatePeriod{"IPCheck", "IPCheckUpdatePeriod", 300000, 300000,
                                                largestPeriodSeconds * 1000};
inline constexpr IntegerKey IPCheckActive{"IPCheck", "IPCheckActive", 1};
// Seconds; without them a central server that never answers would stall the checkout for good.
inline constexpr IntegerKey IPServerConnectTimeout{"IPCheck", "IPServerConnectTimeout", 15, 1,
                                                   longestTimeOutSeconds};
inline constexpr IntegerKey IPServerTimeout{"IPCheck", "IPServerTimeout", 60, 1, longestTimeOutSeconds};
inline constexpr const char* AccountsSection = "Accounts";

// Every key of the table, so what reads or documents them all cannot miss one.
inline constexpr const IntegerKey* integerKeys[] = {
    &Language,
    &StartMinimizedTray,
    &MaxSizeLogs,
    &AdminLog,
    &HTTPServerPort,
    &HTTPServerActive,
    &SessionTimeOut,
    &AuthMode,
    &MaxBodySize,
    &IdleTimeout,
    &HeaderTimeout,
    &MaxConnections,
    &MaxConnectionsPerAddress,
    &MaxSessions,
    &MaxPendingBytes,
    &VideoRelay,
    &HTTPSActive,
    &HTTPSPort,
    &IPCheckPeriod,
    &IPCheckRetryPeriod,
    &IPCheckExceptionPeriod,
    &IPCheckUpdatePeriod,
    &IPCheckActive,
    &IPServerConnectTimeout,
    &IPServerTimeout,
};
inline constexpr const FolderKey* folderKeys[] = {&LogPath, &MonitorIniPath, &CaptureSnapsPath,
                                                  &CaptureWebPath, &HTTPServerMessagesPath};
inline constexpr const FileKey* fileKeys[] = {&CertificateFile, &KeyFile};
inline constexpr const TextKey* textKeys[] = {&IPServer};
} // namespace keys

} // namespace sentrovel
