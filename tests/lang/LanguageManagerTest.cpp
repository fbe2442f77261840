/*
 * Drives LanguageManager over a temporary folder of language files. Scanning registers files by
 * their LANGID, and setLanguage loads a file and pushes its texts to constants and registered
 * windows; a failed switch leaves the current language untouched. The tests read constants in the
 * windows' 8-bit code page and in UTF-8 for pages, and check which texts survive a switch. They
 * also cover how windows created later or destroyed are treated, and check that the texts version
 * changes only on a real switch.
 */
#include "LanguageFixture.h"
#include "lang/ConstantsStream.h"

#include <gtest/gtest.h>

namespace sentrovel {
namespace {

using test::LanguageFixture;
using test::MemoryWindow;

// Asks the manager for every name in the built-in table, so comparing two results covers all 134
// constants at once; an unknown name would throw UnknownConstantError.
std::map<std::string, std::string> allConstants(const LanguageManager& manager) {
    std::map<std::string, std::string> values;
    for (const auto& entry : readConstantsStream(builtInConstantsResource()))
        values[entry.name] = manager.constantValue(entry.name);
    return values;
}

class LanguageManagerTest : public ::testing::Test, protected LanguageFixture {};

TEST_F(LanguageManagerTest, WithoutFilesOnlyTheBuiltInLanguageWithItsDefaults) {
    LanguageManager& manager = scan();
    // The built-in language is present as index 0 even with an empty folder.
    EXPECT_EQ(manager.languageCount(), 1);
    EXPECT_EQ(manager.languageId(0), 1033);
    EXPECT_EQ(manager.currentLanguageId(), 1033);
    EXPECT_EQ(manager.constantValue("svb_HTML_Title"), "Direct video surveillance");
    EXPECT_EQ(manager.constantValue("svb_UserInUse"),
              "User name already in use. Please choose another name.");
    EXPECT_EQ(allConstants(manager).size(), 134u);
}

TEST_F(LanguageManagerTest, AnUnknownConstantIsAnError) {
    LanguageManager& manager = scan();
    try {
        manager.constantValue("svb_Nothing");
        FAIL() << "no error";
    } catch (const UnknownConstantError& error) {
        EXPECT_STREQ(error.what(), "Constant \"svb_Nothing\" not found");
    }
}

TEST_F(LanguageManagerTest, ScanningRegistersFilesByTheirLanguageId) {
    // Only files that end in .lng in any case, sit in the folder itself and have a usable LANGID
    // before the first section count. e, f and g have no usable ID, h has the wrong extension, and
    // i lies in a subfolder.
    addFile("a-de.lng", "LANGID=1031\n");
    addFile("b-fr.lng", "; French\nLANGID=1036\n");
    addFile("c-de-newer.LNG", "LANGID=1031\n");
    addFile("d-english.lng", "LANGID=1033\n");
    addFile("e-noid.lng", "[$CONSTANTS]\nLANGID=1040\n");
    addFile("f-zero.lng", "LANGID=0\n");
    addFile("g-text.lng", "LANGID=German\n");
    addFile("h-es.txt", "LANGID=3082\n");
    addFile("sub/i-it.lng", "LANGID=1040\n");
    LanguageManager& manager = scan();

    // Three languages result: English built in, German once although two files name 1031, and
    // French. d-english adds nothing, since 1033 is already built in.
    ASSERT_EQ(manager.languageCount(), 3);
    EXPECT_EQ(manager.languageId(0), 1033);
    EXPECT_EQ(manager.languageId(1), 1031) << "the first file's position stays";
    EXPECT_EQ(manager.languageFile(1).filename(), "c-de-newer.LNG") << "the later file wins";
    EXPECT_EQ(manager.languageId(2), 1036);
    // registerLanguageFile returns true when the file holds a usable ID, even for a language
    // already present, and false when it does not.
    EXPECT_TRUE(manager.registerLanguageFile(folder / "d-english.lng")) << "found, but not added";
    EXPECT_EQ(manager.languageCount(), 3);
    EXPECT_FALSE(manager.registerLanguageFile(folder / "f-zero.lng"));
}

TEST_F(LanguageManagerTest, LanguageNamesComeFromTheLocaleData) {
    addFile("de.lng", "LANGID=1031\n");
    addFile("odd.lng", "LANGID=255\n");
    LanguageManager& manager = scan();
    ASSERT_EQ(manager.languageCount(), 3);
    // A name found in locale data is used; 255 has none and falls back to its number.
    EXPECT_FALSE(manager.languageName(0).isEmpty());
    EXPECT_NE(manager.languageName(1), manager.languageName(0));
    EXPECT_NE(manager.languageName(1), "1031");
    EXPECT_EQ(manager.languageName(2), "255") << "no name: the decimal identifier";
}

TEST_F(LanguageManagerTest, SwitchingToGermanChangesOnlyWhatTheFileNames) {
    addFile("de.lng", test::germanFile);
    LanguageManager& manager = scan();
    MemoryWindow settings(manager, "Form_SVL_Settings",
                          {{1, u"Settings  ::  Sentrovel -  Morvena"}, {2, u"IP Checkout"}}, true);
    const auto english = allConstants(manager);
    // Recorded before the switch, so the comparisons below can see whether a switch bumps it.
    const std::uint64_t englishTexts = manager.textsVersion();

    // Switching applies the file's constant and its Form_SVL_Settings section, then runs the
    // window's handler.
    manager.setLanguage(1031);
    EXPECT_NE(manager.textsVersion(), englishTexts) << "what was built from the texts is made again";
    const std::uint64_t germanTexts = manager.textsVersion();
    EXPECT_EQ(manager.currentLanguageId(), 1031);
    EXPECT_EQ(manager.currentLanguageIndex(), 1);
    EXPECT_EQ(manager.constantValue("svb_HTML_Logout"), "Abmelden");
    auto german = allConstants(manager);
    german.erase("svb_HTML_Logout");
    // Removing the one constant the file names from both sides leaves the rest to compare equal.
    auto others = english;
    others.erase("svb_HTML_Logout");
    EXPECT_EQ(german, others) << "every other constant keeps its text";
    // The file's text, with the blank the dialog's handler puts in front.
    EXPECT_EQ(settings.texts[1], u" Einstellungen");
    EXPECT_EQ(settings.texts[2], u"IP Checkout") << "not in the file: the designed text";
    EXPECT_EQ(settings.handlerRuns, 1);

    manager.setLanguage(1031);
    EXPECT_EQ(settings.handlerRuns, 1) << "the same language again changes nothing";
    EXPECT_EQ(manager.textsVersion(), germanTexts);
    manager.setLanguage(1033);
    EXPECT_NE(manager.textsVersion(), germanTexts);
}

// The pages' side: texts in UTF-8 whatever the code page, 8-bit text from outside read in the
// current code page unless it already is UTF-8, and the language's tag.
TEST_F(LanguageManagerTest, PagesGetUtf8TextsAndTheLanguagesTag) {
    addFile("ru.lng", "LANGID=1049\n[$CONSTANTS]\nsvb_HTML_Logout=\xC2\xFB\xF5\xEE\xE4\n"); // "Выход" in 1251
    LanguageManager& manager = scan();
    struct Case {
        const char* what;
        std::string text, utf8;
    };
    // Under English the code page is 1252: valid UTF-8 passes through unchanged. "\xC3(" is not
    // valid UTF-8, because '(' cannot continue the sequence, so it is decoded byte by byte as
    // 1252.
    const Case inEnglish[] = {
        {"plain ASCII", "Gate", "Gate"},
        {"1252", "Caf\xE9", "Café"},
        {"already UTF-8", "Café", "Café"},
        {"broken UTF-8 is taken as 1252", "\xC3(", "Ã("},
    };
    for (const auto& c : inEnglish)
        EXPECT_EQ(manager.toUtf8(c.text), c.utf8) << c.what;
    EXPECT_EQ(manager.languageTag(), "en-US");
    EXPECT_EQ(manager.constantValueUtf8("svb_HTML_Logout"), "End session");

    // After the switch the current code page is 1251, the one of LANGID 1049, so both the file's
    // constant and outside 8-bit text are read with it.
    manager.setLanguage(1049);
    EXPECT_EQ(manager.constantValueUtf8("svb_HTML_Logout"), "Выход");
    EXPECT_EQ(manager.constantValue("svb_HTML_Logout"), "\xC2\xFB\xF5\xEE\xE4") << "the windows' 8-bit text";
    EXPECT_EQ(manager.toUtf8("\xC2\xEE\xF0\xEE\xF2\xE0"), "Ворота");
    EXPECT_EQ(manager.languageTag(), "ru-RU");
    // constantValueUtf8 throws for an unknown name, just as constantValue does.
    EXPECT_THROW(manager.constantValueUtf8("svb_HTML_Nothing"), UnknownConstantError);
}

TEST_F(LanguageManagerTest, ConstantsAFileDoesNotNameKeepTheTextTheyHad) {
    addFile("de.lng", "LANGID=1031\n[$CONSTANTS]\nsvb_HTML_Logout=Abmelden\nsvb_HTML_Index=Inhalt\n");
    // svb_NotInTheProgram is not in the built-in table, and the switch to French is expected to go
    // through without an error for it.
    addFile("fr.lng", "LANGID=1036\n[$CONSTANTS]\nsvb_HTML_Index=Sommaire\nsvb_NotInTheProgram=ignored\n");
    LanguageManager& manager = scan();
    // German is loaded first, so the French switch starts from Abmelden; French does not name
    // svb_HTML_Logout, so the German text stays instead of the default.
    manager.setLanguage(1031);
    manager.setLanguage(1036);
    EXPECT_EQ(manager.constantValue("svb_HTML_Index"), "Sommaire");
    EXPECT_EQ(manager.constantValue("svb_HTML_Logout"), "Abmelden") << "kept from the previous language";
}

TEST_F(LanguageManagerTest, BackToTheDefaultRestoresEveryText) {
    addFile("de.lng", "LANGID=1031\n[$CONSTANTS]\nsvb_HTML_Logout=Abmelden\nsvb_LocalIP=Lokale IP\n"
                      "[Form_SVL_Users]\n1=Benutzer\n13=Benutzer\\nPasswort\n");
    LanguageManager& manager = scan();
    const auto english = allConstants(manager);
    // Item 13 holds two lines, and the file's \n escape gives the same CR LF break.
    MemoryWindow users(manager, "Form_SVL_Users", {{1, u"Users accounts"}, {13, u"User\r\nPassword"}}, true);

    manager.setLanguage(1031);
    EXPECT_EQ(users.texts[13], u"Benutzer\r\nPasswort") << "a text list gets its lines";
    // Each pass starts from German, so every identifier is tested as a real switch away from it; 0
    // and the unknown 4242 end on the built-in 1033 just as 1033 itself does.
    for (const int id : {0, 1033, 4242}) {
        manager.setLanguage(1031);
        manager.setLanguage(id);
        EXPECT_EQ(manager.currentLanguageId(), 1033) << id;
        EXPECT_EQ(allConstants(manager), english) << id;
        EXPECT_EQ(users.texts[1], u" Users accounts") << id;
        EXPECT_EQ(users.texts[13], u"User\r\nPassword") << id;
    }
}

TEST_F(LanguageManagerTest, AFailedSwitchKeepsTheCurrentLanguage) {
    addFile("de.lng", test::germanFile);
    addFile("fr.lng", "LANGID=1036\n[$CONSTANTS]\nsvb_HTML_Logout=Fin de session\n\nsvb_HTML_Logout=again\n");
    LanguageManager& manager = scan();
    MemoryWindow settings(manager, "Form_SVL_Settings", {{1, u"Settings"}}, true);
    manager.setLanguage(1031);

    try {
        manager.setLanguage(1036);
        FAIL() << "no error";
    } catch (const TranslationError& error) {
        EXPECT_STREQ(error.what(),
                     "Loading translations failed.\r\nLine 4: Duplicate constant name (\"svb_HTML_Logout\")");
    }
    // After the failure, the language, its constants and the window, including its handler count,
    // are as they were under German.
    EXPECT_EQ(manager.currentLanguageId(), 1031);
    EXPECT_EQ(manager.constantValue("svb_HTML_Logout"), "Abmelden");
    EXPECT_EQ(settings.texts[1], u" Einstellungen");
    EXPECT_EQ(settings.handlerRuns, 1);

    // Deleting the current language's file shows that leaving it needs no reread of that file.
    std::filesystem::remove(folder / "de.lng");
    manager.setLanguage(1033); // the default needs no file
    EXPECT_EQ(manager.constantValue("svb_HTML_Logout"), "End session");
    EXPECT_EQ(settings.texts[1], u" Settings");
}

TEST_F(LanguageManagerTest, AWindowCreatedLaterGetsTheCurrentTexts) {
    addFile("de.lng", test::germanFile);
    LanguageManager& manager = scan();
    MemoryWindow before(manager, "Form_SVL_Info", {{1, u"Information"}}, true);
    EXPECT_EQ(before.handlerRuns, 0) << "created under the default language: nothing to apply";
    manager.setLanguage(1031);

    // Created under German with the section name in capitals, the window gets the current section
    // on activation, found without regard to case; ID 3, which the file lacks, keeps its designed
    // text.
    MemoryWindow later(manager, "FORM_SVL_SETTINGS", {{1, u"Settings"}, {3, u"Chekout period"}}, true);
    EXPECT_EQ(later.texts[1], u" Einstellungen");
    EXPECT_EQ(later.texts[3], u"Chekout period");
    EXPECT_EQ(later.handlerRuns, 1) << "its handler runs once, right after its texts";
    EXPECT_EQ(before.texts[1], u" Information") << "no section in the file: the designed text";
}

TEST_F(LanguageManagerTest, ADestroyedWindowIsNoLongerUpdated) {
    addFile("de.lng", test::germanFile);
    LanguageManager& manager = scan();
    auto window = std::make_unique<MemoryWindow>(manager, "Form_SVL_Settings",
                                                 std::map<int, std::u16string>{{1, u"S"}});
    // The window's translator must be unregistered by its destruction before the switch below.
    window.reset();
    manager.setLanguage(1031); // would touch freed memory if the window were still registered
    EXPECT_EQ(manager.currentLanguageId(), 1031);
}

TEST_F(LanguageManagerTest, ConstantsComeInTheCodePageOfTheCurrentLanguage) {
    // UTF-16 file: Russian "Выход" and a Euro sign that code page 1251 holds as 0x88.
    std::u16string text =
        u"LANGID=1049\r\n[$CONSTANTS]\r\nsvb_HTML_Logout=\u0412\u044b\u0445\u043e\u0434 \u20ac\r\n";
    std::string bytes = "\xff\xfe";
    // Each UTF-16 unit is appended low byte first after the FF FE mark, as in a little-endian
    // file.
    for (const char16_t unit : text)
        bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    addFile("ru.lng", bytes);
    LanguageManager& manager = scan();
    manager.setLanguage(1049);
    // constantValue converts the file's Unicode text into the current code page, 1251 here.
    EXPECT_EQ(manager.constantValue("svb_HTML_Logout"), "\xc2\xfb\xf5\xee\xe4 \x88");
    EXPECT_EQ(manager.toUnicode("\xc2"), u"\u0412");
    // toUnicode and toAnsi convert through the same current code page, each reversing the other
    // for this character.
    EXPECT_EQ(manager.toAnsi(u"\u0412"), "\xc2");
}

} // namespace
} // namespace sentrovel
