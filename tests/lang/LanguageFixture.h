/*
 * Supplies the shared language test fixture: an in-memory window whose properties are translated
 * through a WindowTranslator, and a temporary program folder that a freshly built LanguageManager
 * scans. Tests write files with addFile, call scan, then create windows against the manager it
 * returns.
 */
#pragma once

#include "lang/BuiltInConstants.h"
#include "lang/CodePage.h"
#include "lang/LanguageManager.h"
#include "lang/WindowTranslator.h"
#include "support/TempFolder.h"

#include <map>
#include <memory>
#include <string>

namespace sentrovel::test {

// A window held in memory: its properties' current texts and how often its
// OnLanguageChanged handler ran. Dialogs prefix their caption (ID 1) with a blank.
class MemoryWindow {
public:
    // Registers each designed text with a setter that writes into texts, so the map shows what the
    // translator last applied. activate runs last, after every property and the handler are
    // registered.
    MemoryWindow(LanguageManager& manager, std::string section, std::map<int, std::u16string> designed,
                 bool prefixCaption = false)
        : controller(manager, std::move(section)) {
        for (const auto& [id, text] : designed) {
            texts[id] = text;
            controller.addProperty(id, text,
                                   [this, id = id](const std::u16string& value) { texts[id] = value; });
        }
        // The handler runs after the texts were set, so an applied caption shows as a blank plus
        // the file's text.
        controller.setOnLanguageChanged([this, prefixCaption] {
            ++handlerRuns;
            if (prefixCaption)
                texts[1] = u" " + texts[1];
        });
        controller.activate();
    }

    std::map<int, std::u16string> texts;
    int handlerRuns = 0;
    // Declared after texts and handlerRuns, so it is destroyed first, while the map its setters
    // write into still exists.
    WindowTranslator controller;
};

// A program folder with language files and a manager over it.
class LanguageFixture {
public:
    void addFile(const std::string& name, std::string_view content) { writeFile(folder / name, content); }

    // Each call builds a new manager over the built-in constants, with a callback returning
    // systemLanguage, and then scans the folder, so files must be added before the call.
    LanguageManager& scan(int systemLanguage = 0) {
        manager = std::make_unique<LanguageManager>(builtInConstantsResource(),
                                                    [systemLanguage] { return systemLanguage; });
        manager->scanForLanguageFiles(folder.path());
        return *manager;
    }

    TempFolder folder;
    std::unique_ptr<LanguageManager> manager;
};

inline const char* germanFile = "LANGID=1031\r\n"
                                "[$CONSTANTS]\r\n"
                                "svb_HTML_Logout=Abmelden\r\n"
                                "[Form_SVL_Settings]\r\n"
                                "1=Einstellungen\r\n";

} // namespace sentrovel::test
