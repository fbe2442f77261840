/*
 * Checks the .lng files in the translations folder against what the program defines itself.
 * shippedFiles lists those files, programConstants reads the built-in constant names from the
 * embedded stream, and programWindowIds groups the window text ids by section. The tests compare
 * each file's contents with these sets. They then load every language through a LanguageManager
 * and switch to it and back to 1033. Names are compared without regard to case throughout.
 */
#include "lang/BuiltInConstants.h"
#include "lang/ConstantsStream.h"
#include "lang/LanguageFile.h"
#include "lang/LanguageManager.h"
#include "lang/WindowTranslationIds.h"

#include <gtest/gtest.h>
#include <set>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;

using NamedIds = std::map<std::string, std::set<int>, CaseInsensitiveLess>;

std::vector<fs::path> shippedFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(SENTROVEL_TRANSLATIONS))
        if (entry.path().extension() == ".lng")
            files.push_back(entry.path());
    // Sorted because directory_iterator gives no order; this keeps failures and traces in the same
    // order on every run.
    std::sort(files.begin(), files.end());
    return files;
}

// Case-insensitive, so a file that writes a constant with other capitals still counts as naming
// it.
std::set<std::string, CaseInsensitiveLess> programConstants() {
    std::set<std::string, CaseInsensitiveLess> names;
    for (const auto& entry : readConstantsStream(builtInConstantsResource()))
        names.insert(entry.name);
    return names;
}

NamedIds programWindowIds() {
    NamedIds ids;
    for (const auto& id : windowTranslationIds())
        ids[id.section].insert(id.id);
    return ids;
}

TEST(ShippedTranslations, TheFiveLanguagesAreShipped) {
    std::set<int> ids;
    for (const auto& file : shippedFiles())
        ids.insert(readLanguageFileId(file).value_or(0));
    EXPECT_EQ(ids, (std::set<int>{1031, 1036, 1040, 1046, 3082}));
}

// A translation may not silently fall behind the program: every constant and
// every window text of the program is named, and nothing else.
TEST(ShippedTranslations, EachNamesEveryConstantAndWindowTextAndNothingElse) {
    const auto constants = programConstants();
    const NamedIds windows = programWindowIds();
    for (const auto& file : shippedFiles()) {
        SCOPED_TRACE(file.filename().string());
        const LanguageTranslations translations = readLanguageFile(file);
        std::set<std::string, CaseInsensitiveLess> named;
        for (const auto& [name, value] : translations.constants) {
            named.insert(name);
            EXPECT_FALSE(value.empty()) << name;
        }
        // Equality checks both directions: a file with an extra constant or one missing a constant
        // fails here.
        EXPECT_EQ(named, constants);
        NamedIds ids;
        for (const auto& [section, texts] : translations.windows)
            for (const auto& [id, text] : texts) {
                ids[section].insert(id);
                EXPECT_FALSE(text.empty()) << section << " " << id;
            }
        EXPECT_EQ(ids, windows);
    }
}

TEST(ShippedTranslations, EachSwitchesTheProgramAndBack) {
    // The lambda reports system language 0, so the system's own language plays no part in these
    // checks.
    LanguageManager manager(builtInConstantsResource(), [] { return 0; });
    manager.scanForLanguageFiles(SENTROVEL_TRANSLATIONS);
    // Six entries: the default language at index 0 plus one per shipped file; the loops start at
    // index 1 to skip the default.
    ASSERT_EQ(manager.languageCount(), 6);
    for (int index = 1; index < manager.languageCount(); ++index) {
        const int id = manager.languageId(index);
        manager.setLanguage(id);
        EXPECT_EQ(manager.currentLanguageId(), id);
        EXPECT_NE(manager.constantValue("svb_HTML_Logout"), "End session") << id;
        EXPECT_EQ(manager.constantValue("svb_LicenseURL").substr(0, 5), "lang=") << id;
        // A '?' in the title would show a character that does not fit code page 1252, as the
        // failure message says.
        EXPECT_EQ(manager.constantValue("svb_HTML_Title").find('?'), std::string::npos)
            << "all in code page 1252";
        // Switching back on each pass checks that the default constants return, rather than
        // staying from the previous language.
        manager.setLanguage(1033);
        EXPECT_EQ(manager.constantValue("svb_HTML_Logout"), "End session");
    }
}

// The video's "no video" picture has its words drawn in each shipped language, found by the tag
// the language gives the pages (tools/novideo-images/draw names them).
TEST(ShippedTranslations, EachHasItsNoVideoPicture) {
    LanguageManager manager(builtInConstantsResource(), [] { return 0; });
    manager.scanForLanguageFiles(SENTROVEL_TRANSLATIONS);
    for (int index = 1; index < manager.languageCount(); ++index) {
        manager.setLanguage(manager.languageId(index));
        // The file name is built from the current language's tag, for example a tag "xx" needs
        // novideo-xx.jpg in the HTML folder.
        EXPECT_TRUE(
            fs::is_regular_file(fs::path(SENTROVEL_HTML) / ("novideo-" + manager.languageTag() + ".jpg")))
            << manager.languageTag();
    }
}

TEST(ShippedTranslations, LeadingBlanksSurviveThroughEscapes) {
    for (const auto& file : shippedFiles()) {
        const LanguageTranslations translations = readLanguageFile(file);
        // at() throws when a file lacks the section or the id, and the thrown exception fails the
        // test too.
        EXPECT_TRUE(translations.windows.at("Form_SVL_Principal").at(9).starts_with(u"  "))
            << file.filename() << ": \"  Check now\" is designed with two blanks";
        EXPECT_NE(translations.windows.at("Form_SVL_Users").at(13).find(u"\r\n"), std::u16string::npos)
            << file.filename() << ": the column titles are two lines";
    }
}

} // namespace
} // namespace sentrovel
