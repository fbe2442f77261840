#pragma once

#include "CodePage.h"
#include "LanguageConstants.h"
#include "LanguageFile.h"
#include "LanguageLocale.h"
#include "WriterPreferringLock.h"
#include "core/EngineServices.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <vector>

namespace sentrovel {

class WindowTranslator;

// "Constant \"name\" not found": the program asked for a name outside the table.
class UnknownConstantError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The process's languages: the constant table, the available languages (entry 0
// is always the built-in 1033, then the language files by LANGID), the current
// language and the registered windows. Lookups may come from any thread; a
// switch takes the lock exclusively, so a lookup sees the old or the new text.
// Everything else belongs to the main thread.
class LanguageManager final : public LanguageControl {
public:
    // constantsTable: the DKLANG_CONSTS bytes; systemLanguage: the user's default language id.
    LanguageManager(std::span<const std::uint8_t> constantsTable, std::function<int()> systemLanguage);
    ~LanguageManager() override;
    LanguageManager(const LanguageManager&) = delete;
    LanguageManager& operator=(const LanguageManager&) = delete;

    // Registers every "*.lng" directly in the folder, in name order.
    void scanForLanguageFiles(const std::filesystem::path& folder);
    // Adds the file under its LANGID, or gives an existing entry the newer file;
    // false when the file has no usable LANGID. The default language's file counts but is not added.
    bool registerLanguageFile(const std::filesystem::path& file);

    int languageCount() const override { return static_cast<int>(languages_.size()); }
    int languageId(int index) const { return languages_.at(index).id; }
    const std::filesystem::path& languageFile(int index) const { return languages_.at(index).file; }
    QString languageName(int index) const override;
    // The entry with that id; none when it is not in the list.
    std::optional<int> languageIndex(int id) const;
    int currentLanguageIndex() const;

    // Switches on the main thread; throws (TranslationError, or std::runtime_error
    // when the file cannot be read) and keeps the current language when the file fails.
    void setLanguage(int id);
    // Runs after every switch, once every registered window has its texts: the new entry.
    void setOnLanguageSwitched(std::function<void(int index)> handler) { onSwitched_ = std::move(handler); }

    // LanguageControl
    void chooseAtStart(int storedLanguageId) override;
    int currentLanguageId() const override;
    std::string constantValue(std::string_view name) const override;
    std::string constantValueUtf8(std::string_view name) const override;
    std::string toUtf8(std::string_view eightBitText) const override;
    std::string languageTag() const override;
    std::uint64_t textsVersion() const override { return textsVersion_.load(std::memory_order_acquire); }
    int selectedLanguageIndex() const override { return selectedIndex_; }
    void selectLanguage(int position) override;

    // Text converted with the current language's code page.
    std::string toAnsi(std::u16string_view text) const;
    std::u16string toUnicode(std::string_view text) const;

    void registerWindow(WindowTranslator& window);
    void unregisterWindow(WindowTranslator& window);

private:
    struct Language {
        int id;
        std::filesystem::path file; // empty for the built-in language
    };

    void applyConstants(const LanguageTranslations* translations);
    void applyWindow(WindowTranslator& window) const;

    std::vector<Language> languages_{{defaultLanguageId, {}}};
    std::function<int()> systemLanguage_;
    std::vector<WindowTranslator*> windows_;
    std::function<void(int index)> onSwitched_;
    int selectedIndex_ = 0;
    // The current language's file contents, for windows created later; none for the default.
    std::optional<LanguageTranslations> currentTranslations_;

    // The named constant's value in one of the two value tables; throws when it is unknown.
    std::string valueIn(const std::vector<std::string>& values, std::string_view name) const;

    // Guarded by lock_: what lookups from other threads read.
    mutable WriterPreferringLock lock_;
    LanguageConstants constants_;
    std::vector<std::string> ansiValues_; // each constant's value in codePage_, by table index
    std::vector<std::string> utf8Values_; // the same in UTF-8, for the pages
    int currentIndex_ = 0;
    int currentId_ = defaultLanguageId;
    CodePage codePage_{CodePage::westernEuropean};
    std::atomic<std::uint64_t> textsVersion_{0}; // moved under lock_, after the texts
};

} // namespace sentrovel
