/*
 * Tests the start-up language choice at two levels. It first uses the LanguageManager that the
 * fixture's scan builds for a given system language. It then runs a whole in-process Engine with a
 * headless shell. StartUpChoiceTest puts files with ids 1031 and 1036 in place; each case rescans
 * and calls chooseAtStart with the stored id, where -1 means none. EngineLanguageTest writes
 * Engine.ini, scans, builds the engine and the main-window translations, and hands the manager
 * over as a service before startUp. requestClose then writes the id that the test reads back.
 */
#include "LanguageFixture.h"
#include "core/Engine.h"
#include "core/HeadlessShell.h"
#include "lang/MainWindowTranslations.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;
using test::LanguageFixture;

class StartUpChoiceTest : public ::testing::Test, protected LanguageFixture {
protected:
    StartUpChoiceTest() {
        addFile("de.lng", test::germanFile);
        addFile("fr.lng", "LANGID=1036\n[$CONSTANTS]\nsvb_HTML_Logout=Fin de session\n");
    }
};

TEST_F(StartUpChoiceTest, StoredLanguageThenSystemLanguageThenTheDefault) {
    struct Case {
        int stored;
        int system;
        int chosen;
    };
    // Order of precedence: the stored id, then the system id, then entry 0. For example, stored
    // 1040 has no file, so system 1031 is taken; with system 1049 also fileless, the result is
    // 1033.
    const Case cases[] = {
        {1036, 1031, 1036}, // the stored language wins
        {1040, 1031, 1031}, // its file has gone: the system's language
        {-1, 1036, 1036},   // nothing stored
        {1040, 1049, 1033}, // neither has a file: entry 0
        {-1, 0, 1033},      // a system without a language id
        {1033, 1031, 1033}, // the default language stored
    };
    for (const auto& c : cases) {
        // Rescanned for every case, so each case starts from a fresh manager with its own system
        // language.
        LanguageManager& manager = scan(c.system);
        manager.chooseAtStart(c.stored);
        EXPECT_EQ(manager.currentLanguageId(), c.chosen) << c.stored << " " << c.system;
        // Checks that the index and the id agree, not just the id.
        EXPECT_EQ(manager.languageId(manager.currentLanguageIndex()), c.chosen);
    }
}

TEST_F(StartUpChoiceTest, AFileThatFailsKeepsTheDefaultLanguageAndSaysWhy) {
    // Replaces the constructor's de.lng with one that gives window id 2 twice; the error must name
    // the language id, the file and the line.
    addFile("de.lng", "LANGID=1031\n[$CONSTANTS]\nsvb_HTML_Logout=Abmelden\n[Form_SVL_Info]\n2=a\n2=b\n");
    LanguageManager& manager = scan(1031);
    try {
        manager.chooseAtStart(-1);
        FAIL() << "no error";
    } catch (const TranslationError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("Language 1031"), std::string::npos) << message;
        EXPECT_NE(message.find("de.lng"), std::string::npos) << message;
        EXPECT_NE(
            message.find("Loading translations failed. Line 5: Duplicate property value translation ID (2)"),
            std::string::npos)
            << message;
    }
    // After the throw the manager still holds 1033 and its English constants: a failed load leaves
    // no part of the other language applied.
    EXPECT_EQ(manager.currentLanguageId(), 1033);
    EXPECT_EQ(manager.constantValue("svb_HTML_Logout"), "End session");
}

// The engine's start-up and shut-down with the real language manager.
class EngineLanguageTest : public ::testing::Test, protected LanguageFixture {
protected:
    EngineLanguageTest() {
        // The Qt application object must exist before the Engine is built, since the engine's
        // timers and queued calls depend on it.
        test::qtApp();
        test::writeFile(data() / "Installation.ini",
                        "[Installation]\nInstallationId=I1\nCustomerId=C1\n"
                        "CustomerKey=K1\nWebUser=viewer\nWebPassword=pw\nHostId=H1\n");
    }
    fs::path data() const { return folder.path() / "data/"; }

    Engine& start(int storedLanguage, int systemLanguage) {
        // -1 writes no Engine.ini at all, so the engine starts with nothing stored; otherwise the
        // HTTP server and IP check are turned off too.
        if (storedLanguage != -1)
            test::writeFile(data() / "Engine.ini",
                            "[General]\nLanguage=" + std::to_string(storedLanguage) +
                                "\n[HTTP]\nHTTPServerActive=0\n[IPCheck]\nIPCheckActive=0\n");
        scan(systemLanguage);
        EngineOptions options;
        options.folders = chooseAppFolders(folder.path(), data());
        engine = std::make_unique<Engine>(options, shell);
        // The translations object and the language service are set up before startUp, so they are
        // in place when the start-up choice is made.
        mainWindow = std::make_unique<MainWindowTranslations>(*manager, engine->presenter());
        EngineServices services;
        services.language = manager.get();
        engine->setServices(services);
        EXPECT_TRUE(engine->startUp());
        return *engine;
    }

    HeadlessShell shell;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<MainWindowTranslations> mainWindow;
};

TEST_F(EngineLanguageTest, TheStoredLanguageIsTakenAtStartAndWrittenAtClose) {
    addFile("de.lng", "LANGID=1031\n[$CONSTANTS]\nsvb_SessionDate=Datum\nsvb_LocalIP=Lokale IP\n"
                      "[Form_SVL_Principal]\n1=Sentrovel Hauptfenster\n");
    Engine& started = start(1031, 0);
    EXPECT_EQ(started.text("svb_SessionDate"), "Datum");
    // The German constant must also reach the first grid row and panel 6, not just text().
    EXPECT_EQ(started.state().gridRow(0)[0], "Datum");
    EXPECT_TRUE(started.state().panel(6).starts_with("Lokale IP: "));
    // The caption uses window text 1 of Form_SVL_Principal plus the version.
    EXPECT_EQ(started.state().caption(), " Sentrovel Hauptfenster  1.00.043");

    started.requestClose();
    EXPECT_EQ(ProfileFile(data() / "Engine.ini").readInteger("General", "Language", 0), 1031);
}

TEST_F(EngineLanguageTest, WithoutAStoredLanguageTheSystemsIsTakenAndSaved) {
    addFile("fr.lng", "LANGID=1036\n[$CONSTANTS]\nsvb_SessionDate=Date FR\n");
    Engine& started = start(-1, 1036);
    EXPECT_EQ(started.state().gridRow(0)[0], "Date FR");
    started.requestClose();
    EXPECT_EQ(ProfileFile(data() / "Engine.ini").readInteger("General", "Language", 0), 1036);
}

TEST_F(EngineLanguageTest, AFailingFileAtStartIsLoggedAndTheEngineRunsInEnglish) {
    addFile("de.lng", "LANGID=1031\n[$CONSTANTS]\nsvb_SessionDate=Datum\n9=bad\n");
    Engine& started = start(1031, 0);
    EXPECT_EQ(started.text("svb_SessionDate"), "Date");
    // The caption is then the untranslated default.
    EXPECT_EQ(started.state().caption(), " Morvena - Sentrovel  ::  1.00.043");
    const auto& memo = started.state().memoLines();
    // The load error must also appear in the memo lines, with its language id and line.
    const bool logged = std::any_of(memo.begin(), memo.end(), [](const std::string& line) {
        return line.find("ERR: Language 1031") != std::string::npos &&
               line.find("Line 3: Invalid constant name (\"9\")") != std::string::npos;
    });
    EXPECT_TRUE(logged);
    started.requestClose();
    // The fallback language is what gets saved, so the failing 1031 is not retried from storage at
    // the next start.
    EXPECT_EQ(ProfileFile(data() / "Engine.ini").readInteger("General", "Language", 0), 1033);
}

} // namespace
} // namespace sentrovel
