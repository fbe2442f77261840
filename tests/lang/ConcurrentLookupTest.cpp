/*
 * Hammers one LanguageManager from four reader threads while the main thread switches 200 times
 * between 1031 and 1033. Any text or id outside the expected sets is counted as wrong. The de.lng
 * file gives 1031 its German texts, and 1033 supplies the English ones.
 */
#include "LanguageFixture.h"

#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

namespace sentrovel {
namespace {

// Connection threads look constants up while the main thread switches the
// language: each lookup must give the old or the new text, never a torn one.
// Run under ThreadSanitizer in the thread-sanitizer build.
TEST(ConcurrentLookup, EveryLookupSeesTheOldOrTheNewText) {
    test::LanguageFixture fixture;
    fixture.addFile("de.lng", "LANGID=1031\n[$CONSTANTS]\nsvb_HTML_Logout=Abmelden\n"
                              "svb_HTML_PleaseClose=Bitte schlie\xdf"
                              "en Sie den Browser, um unerw\xfcnschte Zugriffe zu vermeiden\n");
    LanguageManager& manager = fixture.scan();
    const std::set<std::string> logout{"End session", "Abmelden"};
    const std::set<std::string> pleaseClose{"Please close the web browser to avoid undesired access",
                                            "Bitte schlie\xdf"
                                            "en Sie den Browser, um unerw\xfcnschte Zugriffe zu vermeiden"};

    std::atomic<bool> switching{true};
    // Atomic because all four readers update them at once; wrong counts lookups that fell outside
    // the expected sets.
    std::atomic<long> lookups{0}, wrong{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (switching) {
                const std::string a = manager.constantValue("svb_HTML_Logout");
                const std::string b = manager.constantValue("svb_HTML_PleaseClose");
                // The id is read apart from the two texts, so each value is checked on its own,
                // not that all three come from one language.
                const int id = manager.currentLanguageId();
                if (!logout.contains(a) || !pleaseClose.contains(b) || (id != 1033 && id != 1031))
                    ++wrong;
                lookups += 2;
            }
        });
    }
    for (int i = 0; i < 200; ++i)
        manager.setLanguage(i % 2 == 0 ? 1031 : 1033);
    // Readers leave their loops once this is false, and they are joined before the counts are
    // read.
    switching = false;
    for (auto& reader : readers)
        reader.join();

    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(lookups.load(), 0);
    // The last switch, at i = 199, is odd and sets 1033, so the final text is English.
    EXPECT_EQ(manager.constantValue("svb_HTML_Logout"), "End session");
}

} // namespace
} // namespace sentrovel
