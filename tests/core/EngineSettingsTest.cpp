/*
 * Tests readEngineSettings, which reads an Engine.ini profile into EngineSettings, with defaults
 * derived from the given data folder. Folder values end in a separator, and relative file names
 * are placed under the data folder. Integers may be decimal or 0x hexadecimal; anything that does
 * not parse takes the key's default. Each value is checked against its range at full width, never
 * wrapped into a smaller type first. Periods are raised to their minimums and capped at
 * 2147483000, time-outs and limits are clamped to floors and ceilings, and a session time-out of
 * zero or below adds a warning.
 */
#include "core/EngineSettings.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace sentrovel {
namespace {

using test::TempFolder;
using test::writeFile;

// No Engine.ini exists here, so every field shows its built-in default, derived from the data
// folder.
TEST(EngineSettings, DefaultsComeFromTheDataFolder) {
    TempFolder folder;
    const EngineSettings s = readEngineSettings(ProfileFile(folder / "Engine.ini"), "/data/Morvena/");
    EXPECT_EQ(s.folders.log, "/data/Morvena/Logs/");
    EXPECT_EQ(s.folders.monitorIni, "/data/Morvena/");
    EXPECT_EQ(s.folders.captureSnaps, "/data/Morvena/Captures/Snaps/");
    EXPECT_EQ(s.folders.captureWeb, "/data/Morvena/Captures/Web/");
    EXPECT_EQ(s.folders.messages, "/data/Morvena/Messages/");
    // -1 leaves the choice of language to start-up.
    EXPECT_EQ(s.language, -1);
    EXPECT_FALSE(s.left.has_value());
    EXPECT_TRUE(s.startMinimizedTray);
    EXPECT_EQ(s.maxSizeLogs, 100);
    EXPECT_FALSE(s.adminLog);
    EXPECT_EQ(s.httpServerPort, 80);
    EXPECT_TRUE(s.httpServerActive);
    EXPECT_EQ(s.sessionTimeOutSeconds, 240);
    EXPECT_EQ(s.authMode, 0);
    EXPECT_EQ(s.ipCheck.period, 120000);
    EXPECT_EQ(s.ipCheck.retryPeriod, 15000);
    EXPECT_EQ(s.ipCheck.exceptionPeriod, 15000);
    EXPECT_EQ(s.ipCheck.updatePeriod, 300000);
    EXPECT_TRUE(s.ipCheck.active);
}

TEST(EngineSettings, ValuesAreReadWithTheirRulesAndFloors) {
    TempFolder folder;
    // Each key tests one rule: a folder without its final separator, an empty folder value, a
    // negative Left, and yes where a number is wanted. Others are a period under its 120000
    // minimum, hexadecimal periods (0x3A98 is 15000, the minimum, and 0x3A99 is 15001), a
    // non-number for the update period, and 2 for a flag.
    writeFile(folder / "Engine.ini", "[General]\nLogPath=/var/log/sentrovel\nMonitorIniPath=\nLeft=-20\n"
                                     "StartMinimizedTray=0\n[Admin]\nLog=1\n"
                                     "[HTTP]\nHTTPServerPort=8080\nHTTPServerActive=yes\nAuthMode=2\n"
                                     "SessionTimeOut=60\n[IPCheck]\nIPCheckPeriod=1000\n"
                                     "IPCheckRetryPeriod=0x3A98\nIPCheckExceptionPeriod=0x3A99\n"
                                     "IPCheckUpdatePeriod=abc\nIPCheckActive=2\n");
    const EngineSettings s = readEngineSettings(ProfileFile(folder / "Engine.ini"), "/data/Morvena/");
    EXPECT_EQ(s.folders.log, "/var/log/sentrovel/") << "a folder gets its final separator";
    EXPECT_EQ(s.folders.monitorIni, "/data/Morvena/") << "an empty folder value takes the default";
    EXPECT_EQ(s.left, -20);
    EXPECT_FALSE(s.startMinimizedTray);
    EXPECT_TRUE(s.adminLog);
    EXPECT_EQ(s.httpServerPort, 8080);
    EXPECT_TRUE(s.httpServerActive) << "yes is not a number: the default";
    EXPECT_EQ(s.authMode, 2);
    EXPECT_EQ(s.sessionTimeOutSeconds, 60);
    EXPECT_EQ(s.ipCheck.period, 120000) << "raised to its minimum";
    EXPECT_EQ(s.ipCheck.retryPeriod, 15000);
    EXPECT_EQ(s.ipCheck.exceptionPeriod, 15001);
    EXPECT_EQ(s.ipCheck.updatePeriod, 300000);
    // Either way, 2 leaves the check on, as the default does.
    EXPECT_TRUE(s.ipCheck.active);
}

// A value is checked in the range of what holds it, never cut to fit first.
TEST(EngineSettings, IntegersBeyondTheirSettingsRangeAreNeverWrapped) {
    TempFolder folder;
    // Cut to 32 bits first, 4294967296 would become 0, both 4294967396 and -4294967196 would
    // become 100, and 4294983387 would become port 16091: each a plausible value.
    writeFile(folder / "Engine.ini", "[General]\nLanguage=4294967296\nLeft=4294967396\nTop=-4294967196\n"
                                     "[HTTP]\nHTTPServerPort=4294983387\nAuthMode=0x-1\n");
    const EngineSettings s = readEngineSettings(ProfileFile(folder / "Engine.ini"), "/data/");
    EXPECT_EQ(s.language, -1) << "no such language: start-up chooses";
    EXPECT_FALSE(s.left.has_value()) << "not a place on any screen: the default corner";
    EXPECT_FALSE(s.top.has_value());
    EXPECT_EQ(s.httpServerPort, 4294983387L) << "kept whole, for the web server to refuse";
    EXPECT_EQ(s.authMode, 0) << "\"0x\" takes hexadecimal digits only: the default";
}

TEST(EngineSettings, ACheckoutPeriodLongerThanATimerCountsIsTheLongest) {
    TempFolder folder;
    // 2147483648 is one past the largest 32-bit int, and 4295267296 cut to 32 bits would be
    // 300000, the update period's default. Both still read as the ceiling, and 2147483000 is the
    // ceiling itself.
    writeFile(folder / "Engine.ini", "[IPCheck]\nIPCheckPeriod=2147483648\nIPCheckRetryPeriod=99999999999\n"
                                     "IPCheckExceptionPeriod=2147483000\nIPCheckUpdatePeriod=4295267296\n");
    const EngineSettings s = readEngineSettings(ProfileFile(folder / "Engine.ini"), "/data/");
    for (const long period :
         {s.ipCheck.period, s.ipCheck.retryPeriod, s.ipCheck.exceptionPeriod, s.ipCheck.updatePeriod})
        EXPECT_EQ(period, 2147483000L);
}

// Time-outs and bounds far beyond any use (a slip, or a hostile edit) would overflow where
// they are counted: in nanoseconds from now, or doubled into descriptors.
TEST(EngineSettings, TimeOutsAndBoundsAboveTheirCeilingsReadAsTheCeiling) {
    // Each case names the key and, through a pointer to member, the field it lands in, so one loop
    // checks them all.
    struct Case {
        const char* key;
        const char* value;
        long EngineSettings::*field;
        long expected;
    };
    // 31536000 seconds, the ceiling of the time-outs counted in seconds.
    const long year = 365L * 24 * 3600;
    const Case cases[] = {
        {"SessionTimeOut", "10000000000", &EngineSettings::sessionTimeOutSeconds, year},
        {"IdleTimeout", "10000000000", &EngineSettings::idleTimeoutSeconds, year},
        {"HeaderTimeout", "9223372036854775807", &EngineSettings::headerTimeoutSeconds, year},
        {"MaxConnections", "9223372036854775807", &EngineSettings::maxConnections, 1048576},
        {"MaxConnectionsPerAddress", "10000000000", &EngineSettings::maxConnectionsPerAddress, 1048576},
        {"MaxSessions", "10000000000", &EngineSettings::maxSessions, 1000000},
        {"MaxBodySize", "10000000000", &EngineSettings::maxBodySize, 1073741824},
        {"MaxPendingBytes", "10000000000", &EngineSettings::maxPendingBytes, 1073741824},
        {"MaxPendingBytes", "1", &EngineSettings::maxPendingBytes, 65536},      // the floor
        {"IdleTimeout", "31536000", &EngineSettings::idleTimeoutSeconds, year}, // the ceiling itself
        {"IdleTimeout", "31535999", &EngineSettings::idleTimeoutSeconds, year - 1},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        // Rewritten for each case, so each read sees only that one key.
        writeFile(folder / "Engine.ini", std::string("[HTTP]\n") + c.key + "=" + c.value + "\n");
        const EngineSettings s = readEngineSettings(ProfileFile(folder / "Engine.ini"), "/data/");
        EXPECT_EQ(s.*c.field, c.expected) << c.key << "=" << c.value;
    }
    // Both land in std::chrono::seconds; -3 is below the one-second floor.
    writeFile(folder / "Engine.ini", "[IPCheck]\nIPServerConnectTimeout=10000000000\nIPServerTimeout=-3\n");
    const EngineSettings s = readEngineSettings(ProfileFile(folder / "Engine.ini"), "/data/");
    EXPECT_EQ(s.ipServerConnectTimeout, std::chrono::seconds(year));
    EXPECT_EQ(s.ipServerTimeout, std::chrono::seconds(1)) << "the floor, as before";
}

// One SessionTimeOut value, the seconds it reads as, and whether a warning is expected.
struct SessionTimeOutCase {
    const char* value;
    long seconds;
    bool warned;
};

TEST(EngineSettings, ASessionTimeOutOfZeroOrBelowIsWarnedAbout) {
    const SessionTimeOutCase cases[] = {
        {"60", 60, false},
        {"0", 0, true},       // sessions off, and the site with them
        {"-5", 240, true},    // would end every session within a second: the default serves
        {"0x-5", 240, false}, // not a number at all: the default, as for any key
    };
    TempFolder folder;
    for (const auto& c : cases) {
        writeFile(folder / "Engine.ini", std::string("[HTTP]\nSessionTimeOut=") + c.value + "\n");
        const EngineSettings s = readEngineSettings(ProfileFile(folder / "Engine.ini"), "/data/");
        EXPECT_EQ(s.sessionTimeOutSeconds, c.seconds) << c.value;
        // The warnings are gathered in the settings rather than logged; EngineTest shows their
        // text in the log.
        EXPECT_EQ(s.warnings.size(), c.warned ? 1u : 0u) << c.value;
    }
}

TEST(EngineSettings, TheHttpsPortIsOffUntilAskedForAndItsFilesLieInTheDataFolder) {
    TempFolder folder;
    // Without an HTTPS section the port is off at 8443, and both files sit in the data folder.
    const EngineSettings defaults = readEngineSettings(ProfileFile(folder / "Engine.ini"), "/data/Morvena/");
    EXPECT_FALSE(defaults.https.active);
    EXPECT_EQ(defaults.https.port, 8443);
    EXPECT_EQ(defaults.https.certificateFile, "/data/Morvena/Certificate.pem");
    EXPECT_EQ(defaults.https.keyFile, "/data/Morvena/CertificateKey.pem");

    // A relative CertificateFile is joined onto the data folder; the absolute KeyFile stays as
    // written.
    writeFile(folder / "Engine.ini", "[HTTPS]\nHTTPSActive=1\nHTTPSPort=443\nCertificateFile=tls/site.pem\n"
                                     "KeyFile=/etc/ssl/private/site.key\n");
    const EngineSettings s = readEngineSettings(ProfileFile(folder / "Engine.ini"), "/data/Morvena/");
    EXPECT_TRUE(s.https.active);
    EXPECT_EQ(s.https.port, 443);
    EXPECT_EQ(s.https.certificateFile, "/data/Morvena/tls/site.pem") << "relative: in the data folder";
    EXPECT_EQ(s.https.keyFile, "/etc/ssl/private/site.key");
}

TEST(EngineSettings, RaisingPeriodsToTheirMinimums) {
    // Fields in the order period, retryPeriod, exceptionPeriod, updatePeriod, active; 30000 is
    // above its 15000 minimum and stays.
    IpCheckSettings ip{1, 2, 30000, 3, false};
    ip.raiseToMinimums();
    EXPECT_EQ(ip.period, 120000);
    EXPECT_EQ(ip.retryPeriod, 15000);
    EXPECT_EQ(ip.exceptionPeriod, 30000);
    EXPECT_EQ(ip.updatePeriod, 300000);
}

} // namespace
} // namespace sentrovel
