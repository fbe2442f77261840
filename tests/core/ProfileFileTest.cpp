#include "core/ProfileFile.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sentrovel {
namespace {

using test::readFile;
using test::TempFolder;
using test::writeFile;

struct IntegerCase {
    const char* text;
    std::optional<long> expected;
};

TEST(ProfileFileIntegers, FollowTheProfileRules) {
    const IntegerCase cases[] = {
        {"15000", 15000},
        {"0x3A98", 15000},
        {"0X3a98", 15000},
        {"-1", -1},
        {" 42 ", 42},
        {"0x", std::nullopt}, // two characters: not hexadecimal, and not a number
        {"0", 0},
        {"yes", std::nullopt},
        {"", std::nullopt},
        {"12abc", std::nullopt},
        {"0xZZ", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProfileFile::parseInteger(c.text), c.expected) << "\"" << c.text << "\"";
}

TEST(ProfileFileReading, NamesIgnoreCaseAndValuesAreCut) {
    TempFolder folder;
    const std::string longValue(3000, 'x');
    writeFile(folder / "a.ini", "[HTTP]\r\nhttpserverport=8080\r\nAuthMode=2\r\nLong=" + longValue +
                                    "\r\n[ipcheck]\r\nIPCheckActive=yes\r\nActive2=2\r\n");
    const ProfileFile file(folder / "a.ini");
    EXPECT_EQ(file.readInteger("http", "HTTPServerPort", 80), 8080);
    EXPECT_EQ(file.readInteger("HTTP", "authmode", 0), 2);
    EXPECT_EQ(file.readString("HTTP", "Long").size(), ProfileFile::maxValueLength);
    EXPECT_TRUE(file.readFlag("IPCheck", "IPCheckActive", true)) << "not a number: the default";
    EXPECT_FALSE(file.readFlag("IPCheck", "IPCheckActive", false));
    EXPECT_TRUE(file.readFlag("IPCheck", "Active2", false)) << "any non-zero value is true";
    EXPECT_EQ(file.readString("Missing", "Key", "fallback"), "fallback");
}

TEST(ProfileFileReading, FirstOfDuplicateKeysWinsAndOrderIsKept) {
    TempFolder folder;
    writeFile(folder / "a.ini", "[Accounts]\nzoe=1\nadam=2\nZOE=3\nbob=4\n");
    const ProfileFile file(folder / "a.ini");
    EXPECT_EQ(file.readString("Accounts", "zoe"), "1");
    const auto entries = file.readSection("Accounts");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "zoe");
    EXPECT_EQ(entries[1].name, "adam");
    EXPECT_EQ(entries[2].name, "bob");
    EXPECT_TRUE(file.hasKeys("accounts"));
    EXPECT_FALSE(file.hasKeys("General"));
}

TEST(ProfileFileWriting, WritesKeyValueLinesInOnePassAndKeepsOtherSections) {
    TempFolder folder;
    writeFile(folder / "a.ini", "[General]\nLeft=5\n[Accounts]\nold=pw\n");
    const ProfileFile file(folder / "a.ini");
    file.edit()
        .writeFlag("HTTP", "HTTPServerActive", false)
        .writeInteger("HTTP", "AuthMode", 2)
        .eraseSection("Accounts")
        .writeString("Accounts", "viewer", "secret")
        .commit();
    const std::string text = readFile(folder / "a.ini");
    EXPECT_NE(text.find("HTTPServerActive=0"), std::string::npos) << text;
    EXPECT_NE(text.find("AuthMode=2"), std::string::npos) << text;
    EXPECT_EQ(text.find("old=pw"), std::string::npos) << text;
    EXPECT_EQ(file.readString("Accounts", "viewer"), "secret");
    EXPECT_EQ(file.readInteger("General", "Left", 0), 5);
    EXPECT_FALSE(std::filesystem::exists(folder / "a.ini.tmp"));
}

TEST(ProfileFileWriting, NewFileIsOwnerOnly) {
    TempFolder folder;
    ProfileFile(folder / "new.ini").edit().writeString("Accounts", "a", "b").commit();
    struct stat info {};
    ASSERT_EQ(::stat((folder / "new.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(ProfileFileWriting, RefusedWriteRaisesAndLeavesTheFileWhole) {
    TempFolder folder;
    writeFile(folder / "a.ini", "[Accounts]\nviewer=pw\n");
    // A folder where the temporary file must go: the file system refuses the write, even to root.
    std::filesystem::create_directory(folder / "a.ini.tmp");
    const ProfileFile file(folder / "a.ini");
    try {
        file.edit().eraseSection("Accounts").commit();
        FAIL() << "expected a write error";
    } catch (const ProfileWriteError& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + (folder / "a.ini").string());
    }
    EXPECT_EQ(file.readString("Accounts", "viewer"), "pw");
}

TEST(ProfileFileWriting, MissingFolderRaisesTheProfileError) {
    TempFolder folder;
    const ProfileFile file(folder / "no-such-folder" / "a.ini");
    EXPECT_THROW(file.edit().writeString("A", "b", "c").commit(), ProfileWriteError);
}

} // namespace
} // namespace sentrovel
