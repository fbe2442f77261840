/*
 * Checks ProfileFile, which reads and writes ini-style profiles: how integers are parsed, and how
 * sections, keys, quotes, comments and over-long values are read. An Edit from edit() collects
 * writes and section erasures, and commit applies them to the file. The writing tests read a
 * section, write it back and read it again, check that lines left unchanged keep their exact text,
 * that refused names and values leave the file as it was, and how FIFOs, links, missing folders
 * and failed writes are handled. Each test works in its own TempFolder.
 */
#include "base/ProfileFile.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace sentrovel {
namespace {

using namespace std::string_literals;

using test::readFile;
using test::TempFolder;
using test::writeFile;

struct IntegerCase {
    const char* text;
    std::optional<long> expected;
};

TEST(ProfileFileIntegers, FollowTheProfileRules) {
    // parseInteger gives nothing unless the whole text, after surrounding blanks are dropped, is
    // one number: a plus or minus sign is allowed only before decimal digits, "0x" or "0X" must be
    // followed by hex digits alone, and a value too large for long gives nothing as well.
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
        {"0x-1", std::nullopt}, // hexadecimal is digits only: no sign after "0x"
        {"0x+1", std::nullopt},
        {"0x 1", std::nullopt},
        {"+7", 7},
        {"+-7", std::nullopt},
        {"-0x10", std::nullopt},
        {"4294983387", 4294983387L}, // kept whole: the setting that narrows it checks its range first
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProfileFile::parseInteger(c.text), c.expected) << "\"" << c.text << "\"";
}

TEST(ProfileFileReading, NamesIgnoreCaseAndValuesAreCut) {
    TempFolder folder;
    const std::string longValue(3000, 'x');
    // Section and key names differ in case from the lookups below, and the 3000-character value
    // must come back cut to maxValueLength.
    writeFile(folder / "a.ini", "[HTTP]\r\nhttpserverport=8080\r\nAuthMode=2\r\nLong=" + longValue +
                                    "\r\n[ipcheck]\r\nIPCheckActive=yes\r\nActive2=2\r\n");
    const ProfileFile file(folder / "a.ini");
    EXPECT_EQ(file.readInteger("http", "HTTPServerPort", 80), 8080);
    EXPECT_EQ(file.readInteger("HTTP", "authmode", 0), 2);
    EXPECT_EQ(file.readString("HTTP", "Long").size(), ProfileFile::maxValueLength);
    // Both reads see the same "yes", so a value that is not a number returns whichever default is
    // passed, not a fixed false.
    EXPECT_TRUE(file.readFlag("IPCheck", "IPCheckActive", true)) << "not a number: the default";
    EXPECT_FALSE(file.readFlag("IPCheck", "IPCheckActive", false));
    EXPECT_TRUE(file.readFlag("IPCheck", "Active2", false)) << "any non-zero value is true";
    EXPECT_EQ(file.readString("Missing", "Key", "fallback"), "fallback");
}

TEST(ProfileFileReading, FirstOfDuplicateKeysWinsAndOrderIsKept) {
    TempFolder folder;
    // Of the keys that differ only in case, the first supplies the value for any spelling, and the
    // exact repeat of the first spelling at the end is left out of the section list.
    writeFile(folder / "a.ini", "[Accounts]\nzoe=1\nadam=2\nZOE=3\nbob=4\nzoe=5\n");
    const ProfileFile file(folder / "a.ini");
    EXPECT_EQ(file.readString("Accounts", "zoe"), "1");
    EXPECT_EQ(file.readString("Accounts", "ZOE"), "1");
    // Each spelling once, with the value read for its name: ZOE reads the first zoe's value.
    const auto entries = file.readSection("Accounts");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"zoe", "1"}, {"adam", "2"}, {"ZOE", "1"}, {"bob", "4"}};
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i].first) << i;
        EXPECT_EQ(entries[i].value, expected[i].second) << i;
    }
    // hasKeys ignores case in the section name just as the key lookups do.
    EXPECT_TRUE(file.hasKeys("accounts"));
    EXPECT_FALSE(file.hasKeys("General"));
}

// One reading rule: text is the whole file, and an empty expected means the key must not be found
// at all.
struct ReadingCase {
    const char* rule;
    std::string text;
    const char* section;
    const char* key;
    std::optional<std::string> expected;
};

TEST(ProfileFileReading, FollowsTheProfileRules) {
    const std::string longValue(3000, 'x');
    // ";" starts a comment only at the start of a line, blanks allowed; "#" is plain text; a value
    // loses one outer pair of matching quotes before being cut to 2047 characters; there are no
    // escapes or continued lines; and keys under a repeated header of a section are not read, so b
    // is not found.
    const ReadingCase cases[] = {
        {"only ; starts a comment", "[Accounts]\n#bob=pw\n", "Accounts", "#bob", "pw"},
        {"a comment line", "[Accounts]\n;bob=pw\n", "Accounts", ";bob", std::nullopt},
        {"an indented comment line", "[Accounts]\n   ;bob=pw\n", "Accounts", ";bob", std::nullopt},
        {"double quotes are dropped", "[S]\nk=\"quoted value\"\n", "S", "k", "quoted value"},
        {"single quotes are dropped", "[S]\nk='single'\n", "S", "k", "single"},
        {"only a pair of the same quotes", "[S]\nk=\"open\n", "S", "k", "\"open"},
        {"mixed quotes stay", "[S]\nk=\"mixed'\n", "S", "k", "\"mixed'"},
        {"the outer pair only", "[S]\nk=\"a\"b\"\n", "S", "k", "a\"b"},
        {"an empty quoted value", "[S]\nk=\"\"\n", "S", "k", ""},
        {"no escapes", "[S]\nk=a\\nb\\x41\n", "S", "k", "a\\nb\\x41"},
        {"no continued lines", "[S]\nk=first \\\nsecond\n", "S", "k", "first \\"},
        {"no here-documents", "[S]\nk=<<<END\nline\nEND\n", "S", "k", "<<<END"},
        {"no comment after a value", "[S]\nk=value ; note\n", "S", "k", "value ; note"},
        {"# after a value is text", "[S]\nk=value # note\n", "S", "k", "value # note"},
        {"names without regard to case", "[http]\nHTTPSERVERPORT=81\n", "HTTP", "HttpServerPort", "81"},
        {"blanks around = do not count", "[S]\n  k \t=  spaced out \t\n", "S", "k", "spaced out"},
        {"the value runs from the first =", "[S]\nk = a = b\n", "S", "k", "a = b"},
        {"the first of repeated keys", "[S]\nk=first\nK=second\n", "S", "k", "first"},
        {"the first of repeated sections", "[S]\na=1\n[T]\n[s]\nb=2\n", "S", "b", std::nullopt},
        {"the first section's key", "[S]\na=1\n[T]\n[s]\na=2\n", "S", "a", "1"},
        {"values are cut at 2047", "[S]\nk=" + longValue + "\n", "S", "k", longValue.substr(0, 2047)},
        {"quotes go before the cut", "[S]\nk=\"" + longValue + "\"\n", "S", "k", longValue.substr(0, 2047)},
        {"a line without = is no key", "[S]\norphan\n", "S", "orphan", std::nullopt},
        {"a key needs a name", "[S]\n=value\n", "S", "", std::nullopt},
        {"keys before any section belong to none", "k=v\n[S]\n", "S", "k", std::nullopt},
        {"CR LF line ends", "[S]\r\nk=v\r\n", "S", "k", "v"},
        {"an editor's UTF-8 mark", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "v"},
        {"text after the header's ]", "[S] old\nk=v\n", "S", "k", "v"},
        {"a last line without its end", "[S]\nk=v", "S", "k", "v"},
        {"an empty value", "[S]\nk=\n", "S", "k", ""},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        writeFile(folder / "a.ini", c.text);
        const ProfileReading file = ProfileFile(folder / "a.ini").read();
        // Begins with a control character so that no expected value can equal it; getting it back
        // means the default was returned, that is, the key was not found.
        const std::string absent = "\x01"
                                   "absent";
        const std::string read = file.readString(c.section, c.key, absent);
        EXPECT_EQ(read == absent ? std::nullopt : std::optional<std::string>(read), c.expected) << c.rule;
    }
}

TEST(ProfileFileReading, SectionListsEachKeyOnceAndSkipsCommentsAndUnknownLines) {
    TempFolder folder;
    // The second Accounts header repeats the section, so later=1 is not listed; ANN differs from
    // ann only in case, so it is listed with ann's value "pw" rather than "other", with the quotes
    // and blanks already gone.
    writeFile(folder / "a.ini", "[Accounts]\n#bob=hash\n; a comment=x\nnotes without equals\n ann = 'pw' \n"
                                "ANN=other\n[Accounts]\nlater=1\n");
    const auto entries = ProfileFile(folder / "a.ini").readSection("accounts");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "#bob");
    EXPECT_EQ(entries[0].value, "hash");
    EXPECT_EQ(entries[1].name, "ann");
    EXPECT_EQ(entries[1].value, "pw");
    EXPECT_EQ(entries[2].name, "ANN");
    EXPECT_EQ(entries[2].value, "pw");
}

// Whatever the reader makes of a line, the writer writes back so that it reads the same.
TEST(ProfileFileWriting, WhatIsReadIsWrittenBackAndReadTheSame) {
    const std::string longValue(3000, 'v');
    // Each entry is the body of the Accounts section: lines that look like headers or comments,
    // padded or nested quotes, a lone quote, over-long values with a blank inside the quotes at
    // either end, and names or values holding blanks or "=". For example, k=" " reads as one
    // blank, which would read back as empty if it were written without quotes.
    const std::string sections[] = {
        "bob=pw\nBob=other\n",
        "[abc=1\n",
        "[x=a\n[y=b\n",
        "k=\"  padded  \"\n",
        "k=\"\"quoted\"\"\n",
        "k='single'\nK2=\"'both'\"\n",
        "k=\"\n",
        "k=\"a\"b\"\n",
        "k=\" \"\n",
        "#bob=hash\n;comment=x\nplain words\nann = 'pw' \nANN=x\nann=y\n",
        "k=" + longValue + "\n",
        "k=\"" + longValue + " \"\n",
        "k=\" " + longValue + "\"\n",
        "a b=c d\nk==\nq=a=b\n",
    };
    TempFolder folder;
    for (const auto& lines : sections) {
        writeFile(folder / "a.ini", "[General]\nLeft=5\n[Accounts]\n" + lines + "[HTTP]\nAuthMode=1\n");
        const ProfileFile file(folder / "a.ini");
        const auto read = file.readSection("Accounts");
        ASSERT_FALSE(read.empty()) << lines;
        // replaceSection puts the listed entries in place of the whole section; the AuthMode check
        // after it shows that the next section still reads the same.
        ASSERT_NO_THROW(file.edit().replaceSection("Accounts", read).commit()) << lines;
        const auto again = file.readSection("Accounts");
        ASSERT_EQ(again.size(), read.size()) << lines << "written as:\n" << readFile(folder / "a.ini");
        for (std::size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(again[i].name, read[i].name) << lines;
            EXPECT_EQ(again[i].value, read[i].value) << lines << "written as:\n"
                                                     << readFile(folder / "a.ini");
        }
        EXPECT_EQ(file.readInteger("HTTP", "AuthMode", 0), 1) << lines;
        // One key at a time, too: each value reads back as written.
        for (const auto& entry : read) {
            file.edit().writeString("Other", "k", entry.value).commit();
            EXPECT_EQ(file.readString("Other", "k"), entry.value) << lines;
        }
    }
}

TEST(ProfileFileWriting, KeepsEveryLineItDoesNotChange) {
    TempFolder folder;
    const std::string before = "; Engine settings, edited by hand\n"
                               "[General]\n"
                               "Left=5   ; where the window was\n"
                               "a line the engine does not know\n"
                               "\n"
                               "[HTTP]\n"
                               "httpserveractive=1\n"
                               "  # a note\n"
                               "\n"
                               "[Accounts]\n"
                               "#bob=pw\n"
                               "old=pw\n"
                               "; end of accounts\n"
                               "\n"
                               "[Custom]\n"
                               "Key=\"kept as it is\"\n";
    writeFile(folder / "a.ini", before);
    // Writing a key that exists keeps its spelling in the file and changes only the value; a new
    // key goes after the last line of its section that is not blank; a new section is added at the
    // end after a blank line.
    ProfileFile(folder / "a.ini")
        .edit()
        .writeFlag("HTTP", "HTTPServerActive", false)
        .writeInteger("HTTP", "AuthMode", 2)
        .writeInteger("IPCheck", "IPCheckPeriod", 120000)
        .commit();
    EXPECT_EQ(readFile(folder / "a.ini"), "; Engine settings, edited by hand\n"
                                          "[General]\n"
                                          "Left=5   ; where the window was\n"
                                          "a line the engine does not know\n"
                                          "\n"
                                          "[HTTP]\n"
                                          "httpserveractive=0\n"
                                          "  # a note\n"
                                          "AuthMode=2\n"
                                          "\n"
                                          "[Accounts]\n"
                                          "#bob=pw\n"
                                          "old=pw\n"
                                          "; end of accounts\n"
                                          "\n"
                                          "[Custom]\n"
                                          "Key=\"kept as it is\"\n"
                                          "\n"
                                          "[IPCheck]\n"
                                          "IPCheckPeriod=120000\n");

    // eraseSection ignores case and removes the header with every line up to the next section,
    // blank and comment lines included; the later write then adds a fresh Accounts section.
    ProfileFile(folder / "a.ini")
        .edit()
        .eraseSection("accounts")
        .writeString("Accounts", "#bob", "pw")
        .commit();
    const std::string after = readFile(folder / "a.ini");
    EXPECT_EQ(after.find("old=pw"), std::string::npos);
    EXPECT_EQ(after.find("; end of accounts"), std::string::npos) << "the section goes with all its lines";
    EXPECT_NE(after.find("a line the engine does not know\n"), std::string::npos);
    EXPECT_NE(after.find("Key=\"kept as it is\"\n\n[IPCheck]"), std::string::npos);
    EXPECT_EQ(ProfileFile(folder / "a.ini").readString("Accounts", "#bob"), "pw");
}

TEST(ProfileFileWriting, NewLinesTakeTheFilesLineEndsAndCompleteALastLine) {
    TempFolder folder;
    // The file uses CR LF and its last line has no end, so commit completes that line and writes
    // the new key with CR LF too.
    writeFile(folder / "crlf.ini", "[General]\r\nLeft=5");
    ProfileFile(folder / "crlf.ini").edit().writeInteger("General", "Top", 7).commit();
    EXPECT_EQ(readFile(folder / "crlf.ini"), "[General]\r\nLeft=5\r\nTop=7\r\n");
}

TEST(ProfileFileWriting, AnEditOutlivesTheProfileFileItCameFrom) {
    TempFolder folder;
    // The ProfileFile is a temporary that is gone before commit, yet the edit still writes to its
    // path.
    ProfileFile::Edit edit = ProfileFile(folder / "a.ini").edit();
    edit.writeString("Accounts", "viewer", "pw");
    edit.commit();
    EXPECT_EQ(ProfileFile(folder / "a.ini").readString("Accounts", "viewer"), "pw");
}

TEST(ProfileFileWriting, NamesAndValuesThatWouldNotReadBackAreRefusedAndNothingIsWritten) {
    TempFolder folder;
    writeFile(folder / "a.ini", "[Accounts]\nviewer=pw\n");
    // "[x]" and "[x=a]" would read as section headers.
    const std::pair<std::string, std::string> refused[] = {
        {"a=b", "x"}, {";x", "x"}, {"[x]", "x"},         {"[x", "a]"},    {" x", "x"},
        {"x\n", "x"}, {"", "x"},   {"x", "line\nbreak"}, {"x", "nul\0"s}, {"x", std::string(2048, 'v')},
    };
    // Refused here: a name with "=", a name starting with ";" or a blank, a line break or an empty
    // name, a name and value that together read as a header, and a value with a line break, a NUL
    // or more than 2047 characters. commit throws std::invalid_argument, and the eraseSection
    // earlier in the same edit does not take effect either.
    for (const auto& [name, value] : refused) {
        EXPECT_THROW(ProfileFile(folder / "a.ini")
                         .edit()
                         .eraseSection("Accounts")
                         .writeString("Accounts", name, value)
                         .commit(),
                     std::invalid_argument)
            << name << "=" << value;
        EXPECT_EQ(readFile(folder / "a.ini"), "[Accounts]\nviewer=pw\n");
    }
}

TEST(ProfileFileFiles, AFileThatIsNotRegularIsNeitherWaitedOnNorReplaced) {
    TempFolder folder;
    ASSERT_EQ(::mkfifo((folder / "fifo.ini").c_str(), 0600), 0);
    const ProfileFile fifo(folder / "fifo.ini");
    EXPECT_EQ(fifo.readString("S", "k", "default"), "default")
        << "read as empty, without waiting for a writer";
    // commit refuses with ProfileWriteError rather than putting a regular file in the FIFO's
    // place.
    EXPECT_THROW(fifo.edit().writeString("S", "k", "v").commit(), ProfileWriteError);
    EXPECT_TRUE(std::filesystem::is_fifo(folder / "fifo.ini"));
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
    // The write goes through a.ini.tmp, which commit does not leave behind once it succeeds.
    EXPECT_FALSE(std::filesystem::exists(folder / "a.ini.tmp"));
}

TEST(ProfileFileWriting, NewFileIsOwnerOnly) {
    TempFolder folder;
    ProfileFile(folder / "new.ini").edit().writeString("Accounts", "a", "b").commit();
    struct stat info {};
    ASSERT_EQ(::stat((folder / "new.ini").c_str(), &info), 0);
    // A file that commit creates gets read and write permission for its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(ProfileFileWriting, RefusedWriteRaisesAndLeavesTheFileWhole) {
    TempFolder folder;
    writeFile(folder / "a.ini", "[Accounts]\nviewer=pw\n");
    // A folder where the temporary file must go: the file system refuses the write, even to root.
    std::filesystem::create_directory(folder / "a.ini.tmp");
    const ProfileFile file(folder / "a.ini");
    try {
        // The edit fails at the temporary file, so commit throws ProfileWriteError naming the
        // profile's path, and the old content still reads back.
        file.edit().eraseSection("Accounts").commit();
        FAIL() << "expected a write error";
    } catch (const ProfileWriteError& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + (folder / "a.ini").string());
    }
    EXPECT_EQ(file.readString("Accounts", "viewer"), "pw");
}

// "config/Engine.ini" is a link to "real/Engine.ini", directly or through a second link.
struct LinkCase {
    const char* layout;
    const char* linkTo;               // as the link holds it; empty: the absolute path
    const char* secondLink = nullptr; // a link in "config/" to "../real/Engine.ini"
};

// A link is written through to the file it names, and stays a link.
TEST(ProfileFileWriting, ALinkedFileIsWrittenThroughItsLinks) {
    namespace fs = std::filesystem;
    const LinkCase cases[] = {
        {"a relative link to another folder", "../real/Engine.ini"},
        {"an absolute link", ""},
        {"a link to a link", "step.ini", "step.ini"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        fs::create_directories(folder / "config");
        fs::create_directories(folder / "real");
        writeFile(folder / "real" / "Engine.ini", "; kept\n[HTTP]\nAuthMode=1\n");
        ::chmod((folder / "real" / "Engine.ini").c_str(), 0640);
        const fs::path target = *c.linkTo ? fs::path(c.linkTo) : folder / "real" / "Engine.ini";
        fs::create_symlink(target, folder / "config" / "Engine.ini");
        // In the third case the link points to step.ini, itself a link to the real file, so the
        // write has to follow two links.
        if (c.secondLink)
            fs::create_symlink("../real/Engine.ini", folder / "config" / c.secondLink);

        const ProfileFile file(folder / "config" / "Engine.ini");
        // Writing through the link replaces the real file and not the link: the link remains, the
        // real file takes the change and keeps its 0640 bits, and no temporary file is left beside
        // the link.
        file.edit().writeInteger("HTTP", "AuthMode", 2).commit();
        EXPECT_TRUE(fs::is_symlink(folder / "config" / "Engine.ini")) << c.layout;
        EXPECT_EQ(readFile(folder / "real" / "Engine.ini"), "; kept\n[HTTP]\nAuthMode=2\n") << c.layout;
        struct stat info {};
        ASSERT_EQ(::stat((folder / "real" / "Engine.ini").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u) << c.layout;
        // A later edit of the target is what the next read sees.
        writeFile(folder / "real" / "Engine.ini", "[HTTP]\nAuthMode=3\n");
        EXPECT_EQ(file.readInteger("HTTP", "AuthMode", 0), 3) << c.layout;
        EXPECT_FALSE(fs::exists(folder / "config" / "Engine.ini.tmp")) << c.layout;
    }
}

TEST(ProfileFileWriting, ALinkToAMissingFileCreatesItAndALoopIsRefused) {
    namespace fs = std::filesystem;
    TempFolder folder;
    // The link points into a folder that is created afterwards and at a file that does not yet
    // exist, so commit creates that file through the link.
    fs::create_symlink("new/Engine.ini", folder / "Engine.ini");
    fs::create_directories(folder / "new");
    ProfileFile(folder / "Engine.ini").edit().writeString("Accounts", "a", "b").commit();
    EXPECT_TRUE(fs::is_symlink(folder / "Engine.ini"));
    EXPECT_EQ(readFile(folder / "new" / "Engine.ini"), "[Accounts]\na=b\n");

    // A link that points to itself can never be resolved, so commit throws ProfileWriteError and
    // the link is left as it was.
    fs::create_symlink("loop.ini", folder / "loop.ini");
    EXPECT_THROW(ProfileFile(folder / "loop.ini").edit().writeString("A", "b", "c").commit(),
                 ProfileWriteError);
    EXPECT_TRUE(fs::is_symlink(folder / "loop.ini"));
}

TEST(ProfileFileWriting, MissingFolderRaisesTheProfileError) {
    TempFolder folder;
    const ProfileFile file(folder / "no-such-folder" / "a.ini");
    // Neither the profile nor its temporary file has a folder to go in, so commit throws
    // ProfileWriteError.
    EXPECT_THROW(file.edit().writeString("A", "b", "c").commit(), ProfileWriteError);
}

} // namespace
} // namespace sentrovel
