#include "EngineSettings.h"

#include <algorithm>

namespace sentrovel {

namespace fs = std::filesystem;

long readInteger(const ProfileReading& file, const IntegerKey& key) {
    return raisedToMinimum(key, file.readInteger(key.section, key.name, key.fallback));
}

bool readFlag(const ProfileReading& file, const IntegerKey& key) {
    return file.readFlag(key.section, key.name, key.fallback != 0);
}

std::string readText(const ProfileReading& file, const TextKey& key) {
    return file.readString(key.section, key.name, key.fallback);
}

fs::path asFolder(std::string text) {
    if (text.empty() || text.back() != '/')
        text += '/';
    return fs::path(text);
}

fs::path readFolder(const ProfileReading& file, const FolderKey& key, const fs::path& dataFolder) {
    std::string value = file.readString(key.section, key.name);
    if (value.empty())
        value = (dataFolder / key.belowDataFolder).string();
    return asFolder(std::move(value));
}

fs::path readFile(const ProfileReading& file, const FileKey& key, const fs::path& dataFolder) {
    const fs::path value = file.readString(key.section, key.name);
    if (value.empty())
        return dataFolder / key.inDataFolder;
    return value.is_absolute() ? value : dataFolder / value;
}

long raisedToMinimum(const IntegerKey& key, long value) {
    return key.minimum ? std::max(value, *key.minimum) : value;
}

namespace {

long raisedPeriod(const IntegerKey& key, long value, std::optional<long> floor) {
    return floor ? std::max(value, *floor) : raisedToMinimum(key, value);
}

long readPeriod(const ProfileReading& file, const IntegerKey& key, std::optional<long> floor) {
    return raisedPeriod(key, file.readInteger(key.section, key.name, key.fallback), floor);
}

std::chrono::milliseconds readSeconds(const ProfileReading& file, const IntegerKey& key) {
    return std::chrono::seconds(readInteger(file, key));
}

std::optional<long> readOptionalInteger(const ProfileReading& file, const char* section, const char* name) {
    return ProfileFile::parseInteger(file.readString(section, name));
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
    const ProfileReading file = profile.read();
    EngineSettings s;
    s.language = static_cast<int>(readInteger(file, keys::Language));
    s.adminLog = readFlag(file, keys::AdminLog);
    s.folders.log = readFolder(file, keys::LogPath, dataFolder);
    s.folders.monitorIni = readFolder(file, keys::MonitorIniPath, dataFolder);
    s.folders.captureSnaps = readFolder(file, keys::CaptureSnapsPath, dataFolder);
    s.folders.captureWeb = readFolder(file, keys::CaptureWebPath, dataFolder);
    s.folders.messages = readFolder(file, keys::HTTPServerMessagesPath, dataFolder);
    s.left = readOptionalInteger(file, "General", keys::Left);
    s.top = readOptionalInteger(file, "General", keys::Top);
    s.startMinimizedTray = readFlag(file, keys::StartMinimizedTray);
    s.maxSizeLogs = readInteger(file, keys::MaxSizeLogs);
    s.httpServerPort = static_cast<int>(readInteger(file, keys::HTTPServerPort));
    s.httpServerActive = readFlag(file, keys::HTTPServerActive);
    s.sessionTimeOutSeconds = readInteger(file, keys::SessionTimeOut);
    s.maxBodySize = readInteger(file, keys::MaxBodySize);
    s.idleTimeoutSeconds = readInteger(file, keys::IdleTimeout);
    s.headerTimeoutSeconds = readInteger(file, keys::HeaderTimeout);
    s.maxConnections = readInteger(file, keys::MaxConnections);
    s.maxConnectionsPerAddress = readInteger(file, keys::MaxConnectionsPerAddress);
    s.maxSessions = readInteger(file, keys::MaxSessions);
    s.https.active = readFlag(file, keys::HTTPSActive);
    s.https.port = readInteger(file, keys::HTTPSPort);
    s.https.certificateFile = readFile(file, keys::CertificateFile, dataFolder);
    s.https.keyFile = readFile(file, keys::KeyFile, dataFolder);
    s.authMode = readInteger(file, keys::AuthMode);
    s.ipServer = readText(file, keys::IPServer);
    s.ipServerConnectTimeout = readSeconds(file, keys::IPServerConnectTimeout);
    s.ipServerTimeout = readSeconds(file, keys::IPServerTimeout);
    s.ipCheck.period = readPeriod(file, keys::IPCheckPeriod, periodFloor);
    s.ipCheck.retryPeriod = readPeriod(file, keys::IPCheckRetryPeriod, periodFloor);
    s.ipCheck.exceptionPeriod = readPeriod(file, keys::IPCheckExceptionPeriod, periodFloor);
    s.ipCheck.updatePeriod = readPeriod(file, keys::IPCheckUpdatePeriod, periodFloor);
    s.ipCheck.active = readFlag(file, keys::IPCheckActive);
    return s;
}

} // namespace sentrovel
