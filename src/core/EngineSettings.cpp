/*
 * Reads Engine.ini into one EngineSettings value from a single ProfileReading snapshot. Each key
 * comes from the key table with its fallback. Integers are clamped by keptInBounds, folders get a
 * trailing "/", and file paths are resolved against the data folder. The checkout periods go
 * through raisedPeriod, where an optional floor replaces the key minimums;
 * IpCheckSettings::raiseToMinimums applies the same rule when the dialog applies its fields.
 * Values that cannot be used are replaced and noted in warnings instead of thrown.
 */
#include "EngineSettings.h"

#include <algorithm>
#include <limits>

namespace sentrovel {

namespace fs = std::filesystem;

long readInteger(const ProfileReading& file, const IntegerKey& key) {
    // The fallback is used when the key is absent, and the result is then clamped to the key's
    // bounds.
    return keptInBounds(key, file.readInteger(key.section, key.name, key.fallback));
}

bool readFlag(const ProfileReading& file, const IntegerKey& key) {
    // A flag takes no bounds; a fallback of any nonzero number makes the default true.
    return file.readFlag(key.section, key.name, key.fallback != 0);
}

std::string readText(const ProfileReading& file, const TextKey& key) {
    return file.readString(key.section, key.name, key.fallback);
}

fs::path asFolder(std::string text) {
    // Only '/' is checked: "logs" becomes "logs/", "logs/" stays as it is, and an empty text
    // becomes "/".
    if (text.empty() || text.back() != '/')
        text += '/';
    return fs::path(text);
}

fs::path readFolder(const ProfileReading& file, const FolderKey& key, const fs::path& dataFolder) {
    std::string value = file.readString(key.section, key.name);
    // An empty value means the default folder, key.belowDataFolder under the data folder.
    if (value.empty())
        value = (dataFolder / key.belowDataFolder).string();
    return asFolder(std::move(value));
}

fs::path readFile(const ProfileReading& file, const FileKey& key, const fs::path& dataFolder) {
    const fs::path value = file.readString(key.section, key.name);
    if (value.empty())
        return dataFolder / key.inDataFolder;
    // An absolute path is used as it is; a relative "certs/a.pem" becomes dataFolder/certs/a.pem.
    return value.is_absolute() ? value : dataFolder / value;
}

long keptInBounds(const IntegerKey& key, long value) {
    // The minimum is applied before the maximum, so with bounds 10 and 100 a value of 5 gives 10
    // and 500 gives 100.
    if (key.minimum)
        value = std::max(value, *key.minimum);
    return key.maximum ? std::min(value, *key.maximum) : value;
}

namespace {

long raisedPeriod(const IntegerKey& key, long value, std::optional<long> floor) {
    // With a floor the key's minimum is ignored and only the maximum still caps, so *key.maximum
    // must exist for every period key. For example, a floor of 50 turns 20 into 50 and keeps a
    // value that lies below the key's usual minimum.
    return floor ? std::min(std::max(value, *floor), *key.maximum) : keptInBounds(key, value);
}

long readPeriod(const ProfileReading& file, const IntegerKey& key, std::optional<long> floor) {
    // Reads the raw integer rather than calling readInteger, because readInteger would already
    // have raised the value to the key's minimum, which a lower floor must be able to undercut.
    return raisedPeriod(key, file.readInteger(key.section, key.name, key.fallback), floor);
}

std::chrono::milliseconds readSeconds(const ProfileReading& file, const IntegerKey& key) {
    // Stored in seconds and held in milliseconds: 30 becomes 30000 ms.
    return std::chrono::seconds(readInteger(file, key));
}

bool fitsInt(long value) {
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

// A window position: one beyond what the screen's coordinates hold reads as missing, not wrapped.
std::optional<long> readPosition(const ProfileReading& file, const char* name) {
    // Parsed from the raw string instead of through readInteger, so an absent or unparsable value
    // gives none, which the shell treats as the default screen corner.
    const std::optional<long> value = ProfileFile::parseInteger(file.readString("General", name));
    return value && fitsInt(*value) ? value : std::nullopt;
}

int readLanguage(const ProfileReading& file) {
    const long value = readInteger(file, keys::Language);
    // A value outside the range of int falls back to the key's default instead of being narrowed.
    return fitsInt(value) ? static_cast<int>(value) : static_cast<int>(keys::Language.fallback);
}

// 0 switches sessions off, and with them the site; a negative time-out would end every session
// within a second, so it is taken for a slip and the default serves.
long readSessionTimeOut(const ProfileReading& file, std::vector<std::string>& warnings) {
    const long seconds = readInteger(file, keys::SessionTimeOut);
    // Zero is kept, with a warning only; the check below replaces only negative values.
    if (seconds == 0)
        warnings.push_back("SessionTimeOut is 0: web sessions are off and the web site cannot be used");
    if (seconds >= 0)
        return seconds;
    warnings.push_back("SessionTimeOut " + std::to_string(seconds) + " is not a time-out: the default of " +
                       std::to_string(keys::SessionTimeOut.fallback) + " seconds is used");
    return keys::SessionTimeOut.fallback;
}

} // namespace

void IpCheckSettings::raiseToMinimums(std::optional<long> floor) {
    period = raisedPeriod(keys::IPCheckPeriod, period, floor);
    retryPeriod = raisedPeriod(keys::IPCheckRetryPeriod, retryPeriod, floor);
    exceptionPeriod = raisedPeriod(keys::IPCheckExceptionPeriod, exceptionPeriod, floor);
    updatePeriod = raisedPeriod(keys::IPCheckUpdatePeriod, updatePeriod, floor);
}

EngineSettings readEngineSettings(const ProfileFile& profile, const fs::path& dataFolder,
                                  std::optional<long> periodFloor) {
    // A single snapshot, so every key below comes from the same state of the file.
    const ProfileReading file = profile.read();
    EngineSettings s;
    s.language = readLanguage(file);
    s.adminLog = readFlag(file, keys::AdminLog);
    s.folders.log = readFolder(file, keys::LogPath, dataFolder);
    s.folders.monitorIni = readFolder(file, keys::MonitorIniPath, dataFolder);
    s.folders.captureSnaps = readFolder(file, keys::CaptureSnapsPath, dataFolder);
    s.folders.captureWeb = readFolder(file, keys::CaptureWebPath, dataFolder);
    s.folders.messages = readFolder(file, keys::HTTPServerMessagesPath, dataFolder);
    s.left = readPosition(file, keys::Left);
    s.top = readPosition(file, keys::Top);
    s.startMinimizedTray = readFlag(file, keys::StartMinimizedTray);
    s.maxSizeLogs = readInteger(file, keys::MaxSizeLogs);
    s.httpServerPort = readInteger(file, keys::HTTPServerPort);
    s.httpServerActive = readFlag(file, keys::HTTPServerActive);
    s.sessionTimeOutSeconds = readSessionTimeOut(file, s.warnings);
    s.maxBodySize = readInteger(file, keys::MaxBodySize);
    s.idleTimeoutSeconds = readInteger(file, keys::IdleTimeout);
    s.headerTimeoutSeconds = readInteger(file, keys::HeaderTimeout);
    s.maxConnections = readInteger(file, keys::MaxConnections);
    s.maxConnectionsPerAddress = readInteger(file, keys::MaxConnectionsPerAddress);
    s.maxSessions = readInteger(file, keys::MaxSessions);
    s.maxPendingBytes = readInteger(file, keys::MaxPendingBytes);
    s.https.active = readFlag(file, keys::HTTPSActive);
    s.https.port = readInteger(file, keys::HTTPSPort);
    s.https.certificateFile = readFile(file, keys::CertificateFile, dataFolder);
    s.https.keyFile = readFile(file, keys::KeyFile, dataFolder);
    s.authMode = readInteger(file, keys::AuthMode);
    s.videoRelay = readFlag(file, keys::VideoRelay);
    s.ipServer = readText(file, keys::IPServer);
    s.ipServerConnectTimeout = readSeconds(file, keys::IPServerConnectTimeout);
    s.ipServerTimeout = readSeconds(file, keys::IPServerTimeout);
    // The floor reaches only these four periods; every other integer keeps its key's bounds.
    s.ipCheck.period = readPeriod(file, keys::IPCheckPeriod, periodFloor);
    s.ipCheck.retryPeriod = readPeriod(file, keys::IPCheckRetryPeriod, periodFloor);
    s.ipCheck.exceptionPeriod = readPeriod(file, keys::IPCheckExceptionPeriod, periodFloor);
    s.ipCheck.updatePeriod = readPeriod(file, keys::IPCheckUpdatePeriod, periodFloor);
    s.ipCheck.active = readFlag(file, keys::IPCheckActive);
    return s;
}

} // namespace sentrovel
