/*
 * Checks the reader and writer of the binary constants table. The table is a version byte, then a
 * flag byte in version 2, then a 32-bit count. Each entry follows as an 8-bit name and a value,
 * which is 16-bit text in version 2 and 8-bit Western European text in versions 0 and 1. Streams
 * are built byte by byte with StreamBytes and read back with readConstantsStream, and its failures
 * are compared as TranslationError messages. The last test compares the built-in resource with the
 * readable list it is generated from, and walks its raw bytes to show the entries are stored
 * already sorted.
 */
#include "lang/ConstantsStream.h"

#include "lang/BuiltInConstants.h"
#include "lang/StreamBytes.h"

#include <fstream>
#include <gtest/gtest.h>

namespace sentrovel {
namespace {

using test::StreamBytes;

// Collects the entry names in the table's iteration order, so tests can check the sorted order the
// reader keeps.
std::vector<std::string> names(const LanguageConstants& constants) {
    std::vector<std::string> result;
    for (const auto& entry : constants)
        result.push_back(entry.name);
    return result;
}

// Looks the name up through indexOf and returns the marker text "<missing>" when it is absent, so
// a missing constant fails the comparison with a readable value instead of throwing.
std::u16string valueOf(const LanguageConstants& constants, std::string_view name) {
    const auto index = constants.indexOf(name);
    return index ? constants.at(*index).value : u"<missing>";
}

// Returns the TranslationError message of a failed read, or "no error" when the bytes parse, so
// each broken stream can be compared with its exact reason.
std::string readError(const std::vector<std::uint8_t>& bytes) {
    try {
        readConstantsStream(bytes);
    } catch (const TranslationError& error) {
        return error.what();
    }
    return "no error";
}

TEST(ConstantsStream, Version2ReadsUnicodeValuesAfterTheFlagByte) {
    StreamBytes stream;
    // svb_B is written before svb_A, so the expected order shows the reader sorts on insertion;
    // the empty value checks that a zero-length 16-bit text is read.
    stream.byte(2).byte(1).int32(2).text8("svb_B").text16(u"Zw\u00f6lf \u20ac").text8("svb_A").text16(u"");
    const LanguageConstants constants = readConstantsStream(stream.bytes());
    EXPECT_EQ(names(constants), (std::vector<std::string>{"svb_A", "svb_B"}))
        << "inserted in sorted position";
    EXPECT_EQ(valueOf(constants, "svb_B"), u"Zw\u00f6lf \u20ac");
    EXPECT_EQ(valueOf(constants, "svb_A"), u"");
    // Index 1 is svb_B after sorting; a table read from a stream takes each value as its default
    // as well.
    EXPECT_EQ(constants.at(1).defaultValue, constants.at(1).value);
}

TEST(ConstantsStream, Versions0And1HaveNoFlagByteAndWesternEuropeanValues) {
    // Neither version has the flag byte, so the count follows the version byte directly.
    for (const std::uint8_t version : {0, 1}) {
        StreamBytes stream;
        stream.byte(version).int32(2).text8("svb_Euro").text8("\x80 5").text8("svb_Plain").text8("caf\xe9");
        const LanguageConstants constants = readConstantsStream(stream.bytes());
        EXPECT_EQ(valueOf(constants, "svb_Euro"), u"\u20ac 5") << "version " << int(version);
        EXPECT_EQ(valueOf(constants, "svb_Plain"), u"caf\u00e9") << "version " << int(version);
    }
}

TEST(ConstantsStream, ANewerVersionIsRefused) {
    StreamBytes stream;
    // With a count of zero the stream is otherwise complete, so only the version check can reject
    // it.
    stream.byte(3).byte(1).int32(0);
    EXPECT_EQ(readError(stream.bytes()), "Stream version (3) is greater than the current one (2)");
}

TEST(ConstantsStream, BrokenStreamsAreRefusedWithTheReason) {
    struct Case {
        const char* what;
        StreamBytes stream;
        const char* error;
    };
    std::vector<Case> cases;
    // "SVB_a" is refused against the earlier svb_A, so names collide regardless of case, and the
    // message quotes the second spelling.
    cases.push_back({"duplicate without regard to case", {}, "Duplicate constant name (\"SVB_a\")"});
    cases.back().stream.byte(2).byte(1).int32(2).text8("svb_A").text16(u"1").text8("SVB_a").text16(u"2");
    cases.push_back({"invalid name", {}, "Invalid constant name (\"9lives\")"});
    cases.back().stream.byte(2).byte(1).int32(1).text8("9lives").text16(u"x");
    cases.push_back({"negative count", {}, "The constant table has a negative count (-1)"});
    cases.back().stream.byte(2).byte(1).int32(-1);
    cases.push_back({"cut in a value", {}, "The constant table ends unexpectedly at byte 15"});
    // Trace: 2 header bytes, 4 count bytes, and the name's 2-byte length plus 5 letters bring the
    // reader to byte 13. The value length 3 ends at byte 15, where three 16-bit characters need 6
    // bytes but only 2 remain, hence byte 15.
    cases.back().stream.byte(2).byte(1).int32(1).text8("svb_A").uint16(3).uint16('a');
    cases.push_back({"fewer entries than counted", {}, "The constant table ends unexpectedly at byte 6"});
    // The count promises one entry, but the stream stops right after the 6 header and count bytes.
    cases.back().stream.byte(2).byte(1).int32(1);
    // No bytes are added, so even the version byte is missing at offset 0.
    cases.push_back({"empty", {}, "The constant table ends unexpectedly at byte 0"});
    for (const auto& c : cases)
        EXPECT_EQ(readError(c.stream.bytes()), c.error) << c.what;
}

TEST(ConstantsStream, WritingAndReadingGiveTheSameTable) {
    LanguageConstants constants;
    constants.add("svb_Zeta", u"last");
    constants.add("_first", u"\u00e9t\u00e9\r\n2");
    constants.add("svb_alpha", u"");
    const auto bytes = writeConstantsStream(constants);
    // The writer produces version 2 with the flag byte 1.
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[1], 1);
    const LanguageConstants read = readConstantsStream(bytes);
    EXPECT_EQ(names(read), (std::vector<std::string>{"_first", "svb_alpha", "svb_Zeta"}));
    // "_FIRST" differs from the stored "_first" only in case.
    EXPECT_EQ(valueOf(read, "_FIRST"), u"\u00e9t\u00e9\r\n2") << "looked up without regard to case";
}

// The program's own table is generated from the readable list at build time.
TEST(ConstantsStream, TheBuiltInTableHoldsTheListSortedInVersion2) {
    const auto resource = builtInConstantsResource();
    // The first six bytes are the version, the flag and the 32-bit count; the raw walk below
    // starts after them.
    ASSERT_GE(resource.size(), 6u);
    EXPECT_EQ(resource[0], 2) << "version";
    EXPECT_EQ(resource[1], 1) << "flag byte";
    const LanguageConstants constants = readConstantsStream(resource);

    std::ifstream list(SENTROVEL_DEFAULT_CONSTANTS);
    ASSERT_TRUE(list) << SENTROVEL_DEFAULT_CONSTANTS;
    std::size_t listed = 0;
    for (std::string line; std::getline(list, line);) {
        // Empty lines and lines starting with '#' are not entries and are not counted.
        if (line.empty() || line.front() == '#')
            continue;
        ++listed;
        // A line without '=' gives npos, so the name is the whole line; npos + 1 wraps to 0, which
        // makes the text the whole line as well.
        const auto equals = line.find('=');
        const std::string name = line.substr(0, equals);
        const std::string text = line.substr(equals + 1);
        // Each byte of the listed text becomes one UTF-16 unit, so the list's values are compared
        // as byte-wide characters.
        EXPECT_EQ(valueOf(constants, name), std::u16string(text.begin(), text.end())) << name;
    }
    EXPECT_EQ(listed, 134u)
        << "the 60 of the table, the windows' own messages, the pages' own texts, the site's "
           "calendar and its names of months and weekdays";
    EXPECT_EQ(constants.size(), listed);

    // Stored in sorted order: the reader's sorted insertion never has to move an entry.
    std::vector<std::string> stored;
    std::size_t at = 6;
    while (at < resource.size()) {
        // Each name is preceded by a little-endian 16-bit length in bytes.
        const std::size_t nameLength = resource[at] | (resource[at + 1] << 8);
        stored.emplace_back(resource.begin() + static_cast<long>(at) + 2,
                            resource.begin() + static_cast<long>(at + 2 + nameLength));
        at += 2 + nameLength;
        const std::size_t valueLength = resource[at] | (resource[at + 1] << 8);
        // The value's length counts 16-bit units, so after its own 2-byte length it occupies twice
        // that many bytes.
        at += 2 + 2 * valueLength;
    }
    // The raw storage order must equal the reader's sorted order, so no entry in the resource is
    // out of place.
    EXPECT_EQ(stored, names(constants));
    EXPECT_EQ(valueOf(constants, "svb_HTML_PrevDay"), u"Previous day");
    EXPECT_EQ(valueOf(constants, "svb_LicenseURL"), u"lang=en");
}

} // namespace
} // namespace sentrovel
