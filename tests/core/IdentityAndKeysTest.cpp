/*
 * Checks random key drawing, the title taken from a program path, the single-instance lock,
 * reading the installation identity from an INI file, and the local IPv4 lookup. The lock tests
 * point XDG_RUNTIME_DIR at a temporary folder, so their lock files never meet those of a running
 * copy.
 */
#include "base/InstanceGuard.h"
#include "base/LocalAddress.h"
#include "base/RandomKey.h"
#include "core/InstallationIdentity.h"
#include "support/TempFolder.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <map>
#include <netinet/in.h>
#include <unistd.h>

namespace sentrovel {
namespace {

using test::TempFolder;
using test::writeFile;

TEST(RandomKey, DrawsTheWholeAlphabetAndNeverRepeatsAKey) {
    EXPECT_EQ(randomKey(10).size(), 10u);
    EXPECT_NE(randomKey(10), randomKey(10)) << "two keys drawn at once must differ";
    std::map<char, int> seen;
    for (char c : randomKey(63 * 200))
        ++seen[c];
    // Every alphabet character must appear in the long draw, and the next check allows none from
    // outside it.
    EXPECT_EQ(seen.size(), randomKeyAlphabet.size());
    for (const auto& [c, count] : seen) {
        EXPECT_NE(randomKeyAlphabet.find(c), std::string_view::npos);
        EXPECT_GT(count, 100) << c; // expected 200 each; far below means a skewed draw
    }
}

TEST(ApplicationTitle, KeepsTheFirstCharacterAndLowersTheRest) {
    // Directory and everything from the first dot are dropped: "ENGINE.EXE" gives "Engine".
    EXPECT_EQ(applicationTitle("/opt/ENGINE.EXE"), "Engine");
    EXPECT_EQ(applicationTitle("/usr/bin/sentrovel"), "sentrovel");
    EXPECT_EQ(applicationTitle("Sentrovel.x.y"), "Sentrovel");
}

TEST(InstanceGuard, SecondHolderIsRefusedUntilTheFirstIsGone) {
    TempFolder runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    {
        // The lock is held only while `first` lives, which is why this block ends before the last
        // acquire.
        auto first = InstanceGuard::acquire("Guarded");
        ASSERT_TRUE(first.guard.has_value());
        const auto second = InstanceGuard::acquire("Guarded");
        EXPECT_FALSE(second.guard.has_value());
        EXPECT_TRUE(second.heldByAnother);
        // A refusal because another copy holds the lock leaves problem empty, unlike the failure
        // in the next test.
        EXPECT_EQ(second.problem, "");
        EXPECT_TRUE(InstanceGuard::acquire("Other").guard.has_value()) << "another name is another lock";
    }
    EXPECT_TRUE(InstanceGuard::acquire("Guarded").guard.has_value());
}

TEST(InstanceGuard, ALockFileThatCannotBeMadeIsAProblemNotAnotherCopy) {
    TempFolder runtime;
    ::setenv("XDG_RUNTIME_DIR", (runtime.path() / "missing").c_str(), 1);
    const auto attempt = InstanceGuard::acquire("Guarded");
    EXPECT_FALSE(attempt.guard.has_value());
    EXPECT_FALSE(attempt.heldByAnother);
    // The lock file lives directly in the runtime folder, so a folder that does not exist makes
    // opening fail with the system's error text.
    EXPECT_EQ(attempt.problem, "Cannot create the lock file \"" +
                                   (runtime.path() / "missing/PREVINST:Guarded.lock").string() +
                                   "\": No such file or directory");

    // In the shared temporary folder each user has a lock of his own.
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(InstanceGuard::lockFile("Guarded").filename(),
              "PREVINST:Guarded." + std::to_string(::getuid()) + ".lock");
}

// The file is expected to hold six keys and only five are written here. Each key that is missing
// is named as "[Section] Key", and a file that cannot be read gives a single entry starting with
// "file ".
TEST(InstallationIdentity, ReadsAllSixValuesAndNamesWhatIsMissing) {
    TempFolder folder;
    writeFile(folder / "Installation.ini",
              "[Installation]\nInstallationId=I1\nCustomerId=C1\nCustomerKey=K1\n"
              "WebUser=viewer\nWebPassword=\n");
    const IdentityReading reading = readInstallationIdentity(folder / "Installation.ini");
    EXPECT_EQ(reading.identity.installationId, "I1");
    EXPECT_EQ(reading.identity.webUser, "viewer");
    EXPECT_EQ(reading.identity.webPassword, "") << "present but empty is not missing";
    ASSERT_EQ(reading.missing.size(), 1u);
    EXPECT_EQ(reading.missing[0], "[Installation] HostId");
    // The prefix is built from the installation ID as license, the customer ID and the customer
    // key.
    EXPECT_EQ(composeRequestPrefix(reading.identity), "/trk-update.php?license=I1&customer=C1&key=K1");

    const IdentityReading none = readInstallationIdentity(folder / "absent.ini");
    ASSERT_EQ(none.missing.size(), 1u);
    EXPECT_TRUE(none.missing[0].starts_with("file "));
}

bool machineHasNonLoopbackIPv4() {
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return false;
    bool found = false;
    for (const ifaddrs* i = interfaces; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr != nullptr && i->ifa_addr->sa_family == AF_INET)
            found = found ||
                    (ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr) >> 24) != 127;
    }
    ::freeifaddrs(interfaces);
    return found;
}

TEST(LocalIP, IsADottedAddressAndNotLoopbackWhenTheMachineHasAnother) {
    const std::string ip = findLocalIP();
    // "Error" is what findLocalIP returns when the lookup fails.
    if (ip == "Error")
        GTEST_SKIP() << "this machine's host name does not resolve";
    in_addr parsed{};
    ASSERT_EQ(inet_pton(AF_INET, ip.c_str(), &parsed), 1) << ip;
    // A loopback answer fails the test only when the machine has some other address to offer.
    if (machineHasNonLoopbackIPv4()) {
        EXPECT_FALSE(ip.starts_with("127.")) << ip;
    }
}

} // namespace
} // namespace sentrovel
