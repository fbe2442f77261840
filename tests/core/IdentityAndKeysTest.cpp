#include "core/InstallationIdentity.h"
#include "core/InstanceGuard.h"
#include "core/RandomKey.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <map>

namespace sentrovel {
namespace {

using test::TempFolder;
using test::writeFile;

TEST(RandomKey, DrawsTheWholeAlphabetAndNeverRepeatsAKey) {
    EXPECT_EQ(RandomKey(10).size(), 10u);
    EXPECT_NE(RandomKey(10), RandomKey(10)) << "two keys drawn at once must differ";
    std::map<char, int> seen;
    for (char c : RandomKey(63 * 200))
        ++seen[c];
    EXPECT_EQ(seen.size(), randomKeyAlphabet.size());
    for (const auto& [c, count] : seen) {
        EXPECT_NE(randomKeyAlphabet.find(c), std::string_view::npos);
        EXPECT_GT(count, 100) << c; // expected 200 each; far below means a skewed draw
    }
}

TEST(ApplicationTitle, KeepsTheFirstCharacterAndLowersTheRest) {
    EXPECT_EQ(applicationTitle("/opt/ENGINE.EXE"), "Engine");
    EXPECT_EQ(applicationTitle("/usr/bin/sentrovel"), "sentrovel");
    EXPECT_EQ(applicationTitle("Sentrovel.x.y"), "Sentrovel");
}

TEST(InstanceGuard, SecondHolderIsRefusedUntilTheFirstIsGone) {
    TempFolder runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    {
        auto first = InstanceGuard::acquire("Guarded");
        ASSERT_TRUE(first.has_value());
        EXPECT_FALSE(InstanceGuard::acquire("Guarded").has_value());
        EXPECT_TRUE(InstanceGuard::acquire("Other").has_value()) << "another name is another lock";
    }
    EXPECT_TRUE(InstanceGuard::acquire("Guarded").has_value());
}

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
    EXPECT_EQ(composeRequestPrefix(reading.identity), "/trk-update.php?license=I1&customer=C1&key=K1");

    const IdentityReading none = readInstallationIdentity(folder / "absent.ini");
    ASSERT_EQ(none.missing.size(), 1u);
    EXPECT_TRUE(none.missing[0].starts_with("file "));
}

} // namespace
} // namespace sentrovel
