/*
 * Tests LocalAccounts by itself against an Engine.ini in a temporary folder, with no engine around
 * it. Loading keeps the file's order and any '=' inside a value, and a lookup compares name and
 * password exactly, with the first entry of a repeated name deciding. Saving writes each distinct
 * name once, in list order, and drops the section when the list is empty. An account that would
 * not read back makes the save throw std::invalid_argument and leaves the file as it was. Whatever
 * a load gives, a save and a second load give again, and lookups running on another thread see
 * either the whole old list or the whole new one.
 */
#include "accounts/LocalAccounts.h"

#include "support/TempFolder.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace sentrovel {
namespace {

using test::readFile;
using test::TempFolder;
using test::writeFile;

// ini() builds a new ProfileFile on each call, so every check opens the file by its path.
class LocalAccountsTest : public ::testing::Test {
protected:
    ProfileFile ini() const { return ProfileFile(folder / "Engine.ini"); }

    // folder must be declared before accounts, because accounts' initializer calls ini(), which
    // reads folder.
    TempFolder folder;
    LocalAccounts accounts{ini()};
};

// "Viewer=a=b" splits at the first '=' into the name Viewer and the password "a=b".
TEST_F(LocalAccountsTest, LoadKeepsFileOrderAndPasswordsWithEquals) {
    writeFile(folder / "Engine.ini", "[General]\nLeft=1\n[Accounts]\nViewer=a=b\nguard=pw\n");
    accounts.loadLocalAccounts();
    ASSERT_EQ(accounts.count(), 2u);
    EXPECT_EQ(accounts.entries()[0].name, "Viewer");
    EXPECT_EQ(accounts.entries()[0].password, "a=b");

    accounts.saveLocalAccounts();
    LocalAccounts reloaded(ini());
    reloaded.loadLocalAccounts();
    EXPECT_EQ(reloaded.entries()[0].password, "a=b") << "a password with = survives a save and a load";
    EXPECT_EQ(reloaded.entries()[1].name, "guard");
    EXPECT_EQ(ini().readInteger("General", "Left", 0), 1) << "other sections are kept";
}

// Name and password must match exactly, including case and spaces. The second "guard" entry never
// matches, and an empty name and password are refused.
TEST_F(LocalAccountsTest, CheckIsExactAndTheFirstOfARepeatedNameDecides) {
    accounts.setEntries({{"Viewer", "secret"}, {"guard", "one"}, {"guard", "two"}});
    struct Case {
        const char* name;
        const char* password;
        bool accepted;
    };
    const Case cases[] = {
        {"Viewer", "secret", true},
        {"viewer", "secret", false},
        {"Viewer", "Secret", false},
        {"Viewer ", "secret", false},
        {"guard", "one", true},
        {"guard", "two", false},
        {"", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(accounts.checkLocalAccount(c.name, c.password), c.accepted) << c.name << "/" << c.password;
}

// The repeated name "b" is written once, with its first value "1", so the file holds two lines.
TEST_F(LocalAccountsTest, SaveWritesOneLinePerNameInListOrder) {
    accounts.setEntries({{"b", "1"}, {"a", "2"}, {"b", "3"}});
    accounts.saveLocalAccounts();
    const auto saved = ini().readSection("Accounts");
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].name, "b");
    EXPECT_EQ(saved[0].value, "1");
    EXPECT_EQ(saved[1].name, "a");
}

// The header goes too, not just its keys, and the old account stops matching once the list is set.
TEST_F(LocalAccountsTest, EmptyListRemovesTheSection) {
    writeFile(folder / "Engine.ini", "[Accounts]\nviewer=pw\n[HTTP]\nAuthMode=1\n");
    accounts.setEntries({});
    accounts.saveLocalAccounts();
    EXPECT_FALSE(ini().hasKeys("Accounts"));
    EXPECT_EQ(readFile(folder / "Engine.ini").find("[Accounts]"), std::string::npos);
    EXPECT_FALSE(accounts.checkLocalAccount("viewer", "pw"));
}

// Each account here is one that would not read back. "[x" with password "a]" would be written as
// "[x=a]", which reads as a section header. The others: an empty name, an '=' or ';' or leading
// space in the name, a line break in either field, a 2048-character password. Each throws, and the
// existing viewer line stays.
TEST_F(LocalAccountsTest, AccountsThatWouldNotReadBackAreRefusedAndNothingIsLost) {
    writeFile(folder / "Engine.ini", "[Accounts]\nviewer=pw\n");
    const LocalAccount bad[] = {{"", "x"},
                                {"a=b", "x"},
                                {"[x]", "x"},
                                {"[x", "a]"},
                                {";x", "x"},
                                {"name\n", "x"},
                                {"ok", "line\nbreak"},
                                {" padded", "x"},
                                {"ok", std::string(2048, 'p')}};
    for (const auto& account : bad) {
        EXPECT_FALSE(accountProblem(account).empty()) << account.name;
        accounts.setEntries({{"viewer", "pw"}, account});
        EXPECT_THROW(accounts.saveLocalAccounts(), std::invalid_argument);
        EXPECT_EQ(ini().readString("Accounts", "viewer"), "pw");
    }
    // Spaces, non-ASCII letters, '=' in a password, a leading '#' and a lone quote are all
    // accepted.
    EXPECT_TRUE(accountProblem({"Ana María", "p=ss word"}).empty());
    EXPECT_TRUE(accountProblem({"#bob", "\"half"}).empty());
}

// Case variants of a name are each an account, with the password the file gives their name.
TEST_F(LocalAccountsTest, NamesThatDifferOnlyInCaseAreReadAsTheFileGivesThem) {
    // Reading the file gives Bob the value of bob, "pw", the first of the two lines, so "other" is
    // refused. Lookups still compare names exactly, so "BOB" is refused too.
    writeFile(folder / "Engine.ini", "[Accounts]\nbob=pw\nBob=other\n");
    accounts.loadLocalAccounts();
    ASSERT_EQ(accounts.count(), 2u);
    EXPECT_EQ(accounts.entries()[1].name, "Bob");
    EXPECT_EQ(accounts.entries()[1].password, "pw");
    EXPECT_TRUE(accounts.checkLocalAccount("Bob", "pw"));
    EXPECT_FALSE(accounts.checkLocalAccount("Bob", "other"));
    EXPECT_FALSE(accounts.checkLocalAccount("BOB", "pw"));
}

// bob with "3" would read back as Bob's "1", so the save throws and the file stays byte for byte
// the same. Case variants that share a password are both written.
TEST_F(LocalAccountsTest, NamesThatDifferOnlyInCaseCannotBeSavedWithDifferentPasswords) {
    writeFile(folder / "Engine.ini", "[Accounts]\nviewer=pw\n");
    accounts.setEntries({{"Bob", "1"}, {"guard", "2"}, {"bob", "3"}});
    EXPECT_THROW(accounts.saveLocalAccounts(), std::invalid_argument) << "bob would read back as 1";
    EXPECT_EQ(readFile(folder / "Engine.ini"), "[Accounts]\nviewer=pw\n");

    accounts.setEntries({{"Bob", "1"}, {"Bob", "2"}}); // the same name twice: the first password is kept
    accounts.saveLocalAccounts();
    EXPECT_EQ(readFile(folder / "Engine.ini"), "[Accounts]\nBob=1\n");

    accounts.setEntries({{"Bob", "1"}, {"bob", "1"}});
    accounts.saveLocalAccounts();
    EXPECT_EQ(readFile(folder / "Engine.ini"), "[Accounts]\nBob=1\nbob=1\n");
}

// Whatever a start reads from [Accounts], its save writes back as the same list.
TEST_F(LocalAccountsTest, WhatIsLoadedIsSavedAndLoadedTheSame) {
    // The awkward sections: case variants, lines that begin with '[' but are keys, quoted values,
    // and duplicates after a '#' name. The [HTTP] section that follows marks where [Accounts]
    // ends.
    const char* sections[] = {
        "bob=pw\nBob=other\nBOB=third\n",
        "[abc=1\nviewer=pw\n",
        "viewer=\" spaced \"\nguard=\"\"quoted\"\"\n",
        "#bob=hash\nann=1\nann=2\nAnn=3\n",
        "viewer=a=b\n[x=\n",
    };
    for (const char* lines : sections) {
        writeFile(folder / "Engine.ini", std::string("[Accounts]\n") + lines + "[HTTP]\nAuthMode=1\n");
        accounts.loadLocalAccounts();
        const std::vector<LocalAccount> loaded = accounts.entries();
        ASSERT_NO_THROW(accounts.saveLocalAccounts()) << lines;
        accounts.loadLocalAccounts();
        const std::vector<LocalAccount> again = accounts.entries();
        ASSERT_EQ(again.size(), loaded.size()) << lines << "saved as:\n" << readFile(folder / "Engine.ini");
        for (std::size_t i = 0; i < loaded.size(); ++i) {
            EXPECT_EQ(again[i].name, loaded[i].name) << lines;
            EXPECT_EQ(again[i].password, loaded[i].password) << lines;
        }
    }
}

TEST_F(LocalAccountsTest, LookupsSeeTheListWhollyBeforeOrAfterAChange) {
    // "a" keeps its password in both lists while the rest moves: a lookup that
    // saw half a change would miss it, or read freed memory (ThreadSanitizer).
    const std::vector<LocalAccount> before = {{"a", "1"}, {"b", "2"}};
    const std::vector<LocalAccount> after = {{"b", "3"}, {"c", "4"}, {"a", "1"}};
    // The reader runs until stop is set, and the setter alternates the lists 2000 times. Both
    // counters are atomic because both threads use them, and the reader is joined before wrong is
    // checked.
    accounts.setEntries(before);
    std::atomic<bool> stop = false;
    std::atomic<int> wrong = 0;
    std::thread reader([&] {
        while (!stop) {
            if (!accounts.checkLocalAccount("a", "1"))
                ++wrong;
        }
    });
    for (int i = 0; i < 2000; ++i)
        accounts.setEntries(i % 2 ? before : after);
    stop = true;
    reader.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace sentrovel
