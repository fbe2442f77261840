/*
 * Checks how a language file's bytes become translations. The file has parameters before the first
 * section, a [$CONSTANTS] section of named texts, and numbered window sections, and the parser
 * handles trimming, comments and escapes. The encoding comes from a byte order mark, or otherwise
 * from the code page of the file's LANGID. Errors carry the zero-based line number. Further tests
 * cover reading only the ID from disk, refusing files that are not regular, the CodePage
 * conversions, and the language-to-code-page and locale tables.
 */
#include "lang/LanguageFile.h"

#include "lang/CodePage.h"
#include "lang/LanguageConstants.h"
#include "lang/LanguageLocale.h"
#include "lang/TextEscapes.h"
#include "support/TempFolder.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace sentrovel {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

// Writes a little-endian UTF-16 file: the FF FE byte order mark, then each unit's low byte before
// its high byte.
std::vector<std::uint8_t> utf16File(std::u16string_view text) {
    std::vector<std::uint8_t> bytes{0xFF, 0xFE};
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

LanguageTranslations parse(std::string_view text) {
    return parseLanguageFile(bytesOf(text));
}

// Returns the TranslationError message, or "no error" when parsing succeeds.
std::string parseError(std::string_view text) {
    try {
        parse(text);
    } catch (const TranslationError& error) {
        return error.what();
    }
    return "no error";
}

TEST(LanguageFile, ReadsParametersConstantsAndWindowSections) {
    const auto file = parse("; German\r\n"
                            "LANGID=1031\r\n"
                            "Author=someone\r\n"
                            "\r\n"
                            "[$Constants]\r\n"
                            "svb_HTML_Logout=Abmelden\r\n"
                            "[Form_SVL_Settings]\r\n"
                            "1=Einstellungen\r\n");
    // LANGID comes from the parameter lines before the first section; the "; German" comment and
    // the Author parameter do not disturb it.
    EXPECT_EQ(file.languageId, 1031);
    ASSERT_EQ(file.constants.size(), 1u);
    EXPECT_EQ(file.constants.at("svb_HTML_Logout"), u"Abmelden");
    EXPECT_EQ(file.windows.at("form_svl_settings").at(1), u"Einstellungen")
        << "sections without regard to case";
}

TEST(LanguageFile, LineRules) {
    struct Case {
        const char* what;
        const char* file;
        std::map<int, std::u16string> expected; // the texts of section [W]
    };
    const Case cases[] = {
        {"lines and values are trimmed", "  [ W ]  \n\t 1 =  spaced text \t\n", {{1, u"spaced text"}}},
        {"comments and empty lines are skipped", "[W]\n; 1=comment\n\n   \n2=two\n", {{2, u"two"}}},
        {"split at the first =", "[W]\n3=a=b\n", {{3, u"a=b"}}},
        {"empty value", "[W]\n4=\n", {{4, u""}}},
        {"no = or no name: ignored", "[W]\njust text\n=value\n5=five\n", {{5, u"five"}}},
        {"leading zeros", "[W]\n007=bond\n", {{7, u"bond"}}},
        {"keys that are no positive number are ignored",
         "[W]\n0=zero\n-1=neg\nx1=x\n1x=y\n99999999999=big\n8=ok\n",
         {{8, u"ok"}}},
        {"a repeated section adds to the first",
         "[W]\n1=one\n[Other]\n1=other\n[w]\n2=two\n",
         {{1, u"one"}, {2, u"two"}}},
        {"[] and [ ] are no sections", "[W]\n[]\n[ ]\n1=still W\n", {{1, u"still W"}}},
        {"CR, LF and CR LF all end lines", "[W]\r1=a\n2=b\r\n3=c", {{1, u"a"}, {2, u"b"}, {3, u"c"}}},
        {"escapes",
         "[W]\n1=Line one\\nLine two\n2=a\\tb\\\\n\n3=\\65\\066\\x\\\n",
         {{1, u"Line one\r\nLine two"}, {2, u"a\tb\\n"}, {3, u"A\u00066\\x\\"}}},
    };
    for (const auto& c : cases) {
        const auto file = parse(c.file);
        // find("W") also reaches the "[ W ]" and [w] spellings, since section names are trimmed
        // and matched without case.
        const auto section = file.windows.find("W");
        ASSERT_NE(section, file.windows.end()) << c.what;
        EXPECT_EQ(section->second, c.expected) << c.what;
    }
}

TEST(LanguageFile, ParametersOnlyCountBeforeTheFirstSection) {
    // LANGID after a section header is an ordinary line of that section, not a parameter.
    EXPECT_EQ(parse("[$CONSTANTS]\nLANGID=1031\n").languageId, std::nullopt);
    EXPECT_EQ(parse("langid = 1049\n").languageId, 1049);
    // An ID that is zero, not a number, 70000 or negative, or a parameter with another name,
    // leaves the ID unset.
    for (const char* bad : {"LANGID=0\n", "LANGID=abc\n", "LANGID=70000\n", "LANGID=-5\n", "Other=1\n"})
        EXPECT_EQ(parse(bad).languageId, std::nullopt) << bad;
}

TEST(LanguageFile, ConstantValuesAreUnescapedAndNamesComparedWithoutCase) {
    // The file holds \n and \\, which come back as CR LF and one backslash; the lookups by "SVB_a"
    // and "_B2" find names written as svb_A and _b2.
    const auto file = parse("[$CONSTANTS]\nsvb_A=x\\ny\n_b2=\\\\\n");
    EXPECT_EQ(file.constants.at("SVB_a"), u"x\r\ny");
    EXPECT_EQ(file.constants.at("_B2"), u"\\");
}

TEST(LanguageFile, ErrorsNameTheLineCountedFromZero) {
    struct Case {
        const char* what;
        const char* file;
        const char* error;
    };
    const Case cases[] = {
        {"invalid constant name", "LANGID=1031\n\n[$CONSTANTS]\nsvb_ok=1\n9bad=2\n",
         "Loading translations failed.\r\nLine 4: Invalid constant name (\"9bad\")"},
        {"name with a blank", "[$CONSTANTS]\r\n; note\r\nsvb a=1\r\n",
         "Loading translations failed.\r\nLine 2: Invalid constant name (\"svb a\")"},
        {"duplicate constant, other case", "[$CONSTANTS]\nsvb_A=1\n[$constants]\nSVB_a=2\n",
         "Loading translations failed.\r\nLine 3: Duplicate constant name (\"SVB_a\")"},
        {"duplicate ID, leading zero", "[W]\n\n\n5=a\n005=b\n",
         "Loading translations failed.\r\nLine 4: Duplicate property value translation ID (5)"},
        {"duplicate ID across repeated sections", "[W]\n1=a\n[X]\n1=b\n[w]\n1=c\n",
         "Loading translations failed.\r\nLine 5: Duplicate property value translation ID (1)"},
        {"blank lines with CR only count too", "\r\r[$CONSTANTS]\r-x=1\r",
         "Loading translations failed.\r\nLine 3: Invalid constant name (\"-x\")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseError(c.file), c.error) << c.what;
}

TEST(LanguageFile, Utf16WithByteOrderMark) {
    const auto file = parseLanguageFile(
        utf16File(u"LANGID=1049\r\n[$CONSTANTS]\r\nsvb_A=\u041f\u0440\u0438\u0432\u0435\u0442 \u20ac\r\n"));
    EXPECT_EQ(file.languageId, 1049);
    EXPECT_EQ(file.constants.at("svb_A"), u"\u041f\u0440\u0438\u0432\u0435\u0442 \u20ac");
}

TEST(LanguageFile, EightBitTextUsesTheCodePageOfItsLanguage) {
    // "Привет" in code page 1251.
    const auto russian = parse("LANGID=1049\n[$CONSTANTS]\nsvb_A=\xcf\xf0\xe8\xe2\xe5\xf2\n");
    // LANGID 1049 selects the code page used to read the 8-bit bytes.
    EXPECT_EQ(russian.constants.at("svb_A"), u"\u041f\u0440\u0438\u0432\u0435\u0442");
    // Without LANGID the file is 1252: the same bytes are Western letters.
    const auto western = parse("[$CONSTANTS]\nsvb_A=\xcf\xf0\n");
    EXPECT_EQ(western.constants.at("svb_A"), u"\u00cf\u00f0");
    // A double-byte code page: the second byte of a character may look like a backslash.
    const auto japanese = parse("LANGID=1041\n[$CONSTANTS]\nsvb_A=\x95\x5c\n");
    // The 0x5C byte is taken as part of the double-byte character rather than as the start of an
    // escape, so exactly one character, U+8868, results.
    EXPECT_EQ(japanese.constants.at("svb_A"), u"\u8868");
}

TEST(LanguageFile, Utf8WithByteOrderMarkIsUnderstood) {
    // The EF BB BF prefix marks UTF-8, so each two-byte sequence becomes one accented letter
    // instead of two 8-bit characters.
    const auto file = parse("\xef\xbb\xbfLANGID=1036\n[$CONSTANTS]\nsvb_A=D\xc3\xa9j\xc3\xa0\n");
    EXPECT_EQ(file.languageId, 1036);
    EXPECT_EQ(file.constants.at("svb_A"), u"D\u00e9j\u00e0");
}

TEST(LanguageFile, ReadingTheIdOnlyStopsAtTheFirstSection) {
    test::TempFolder folder;
    // The broken constant name lies after the first section, which the ID reader does not reach.
    test::writeFile(folder / "de.lng", "LANGID=1031\n[$CONSTANTS]\n9bad=broken below the parameters\n");
    EXPECT_EQ(readLanguageFileId(folder / "de.lng"), 1031);
    EXPECT_THROW(readLanguageFile(folder / "de.lng"), TranslationError);
    // A missing file is expected to fail with a std::runtime_error.
    EXPECT_THROW(readLanguageFile(folder / "missing.lng"), std::runtime_error);
}

TEST(LanguageFile, OnlyARegularFileIsReadAFifoOrDeviceFailsAtOnce) {
    test::TempFolder folder;
    // A FIFO with no writer blocks an ordinary open, and /dev/zero, reached through the symlink,
    // never ends. Both readers must therefore refuse these paths before reading.
    ASSERT_EQ(::mkfifo((folder / "fifo.lng").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder / "device.lng");
    for (const char* name : {"fifo.lng", "device.lng"}) {
        const auto file = folder / name;
        const std::string problem = "Cannot read language file \"" + file.string() + "\": not a regular file";
        // The full reader and the ID-only reader both run on each path, and each must give the
        // same message naming that path.
        for (const auto& read : {std::function<void()>([&] { readLanguageFile(file); }),
                                 std::function<void()>([&] { readLanguageFileId(file); })}) {
            try {
                read();
                ADD_FAILURE() << name << " was read";
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(error.what(), problem);
            }
        }
    }
}

TEST(CodePage, ConvertsBothWaysAndMarksWhatItCannotHold) {
    const CodePage western(1252);
    // In code page 1252, é maps to 0xE9 and the Euro sign to 0x80.
    EXPECT_EQ(western.fromUnicode(u"caf\u00e9 \u20ac"), "caf\xe9 \x80");
    // A character the code page cannot hold becomes '?'.
    EXPECT_EQ(western.fromUnicode(u"\u041f!"), "?!");
    EXPECT_EQ(western.toUnicode("\x80"), u"\u20ac");
    EXPECT_EQ(CodePage(1251).fromUnicode(u"\u041f"), "\xcf");
    // An unknown code page number is refused at construction.
    EXPECT_THROW(CodePage(12345), std::runtime_error);
}

TEST(LanguageLocale, EachLanguageHasItsWindowsCodePage) {
    // 255 and 0 are expected to give 1252, the same as English.
    const std::pair<int, int> cases[] = {
        {1033, 1252}, {1031, 1252}, {1043, 1252},  {3082, 1252}, {1046, 1252}, {1049, 1251},
        {1045, 1250}, {1032, 1253}, {1055, 1254},  {1037, 1255}, {1025, 1256}, {1061, 1257},
        {1066, 1258}, {1054, 874},  {1041, 932},   {2052, 936},  {1028, 950},  {1042, 949},
        {3098, 1251}, {2074, 1250}, {1081, 65001}, {255, 1252},  {0, 1252},
    };
    for (const auto& [language, codePage] : cases) {
        EXPECT_EQ(ansiCodePageForLanguageId(language), codePage) << language;
        // Each code page returned must be one that CodePage can build, so no listed language maps
        // to a page the conversions cannot use.
        EXPECT_NO_THROW(CodePage{ansiCodePageForLanguageId(language)}) << language;
    }
    EXPECT_EQ(localeForLanguageId(1031), "de_DE");
    // A LANGID with no known locale gives an empty string.
    EXPECT_EQ(localeForLanguageId(255), "");
}

} // namespace
} // namespace sentrovel
