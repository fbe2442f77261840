/*
 * Keeps the language list, the current language and the constant texts, and switches between
 * languages. scanForLanguageFiles and registerLanguageFile fill the list. setLanguage, reached
 * through selectLanguage or chooseAtStart, first reads the chosen file. Under the exclusive lock
 * it then swaps the code page, the current entry and the constant tables. Outside the lock it
 * hands each registered WindowTranslator its section's texts and calls the switch handler. Lookups
 * from other threads (constantValue, toUtf8, toAnsi) take the lock only shared and read the tables
 * that applyConstants rebuilt.
 */
#include "LanguageManager.h"

#include "ConstantsStream.h"
#include "WindowTranslator.h"

#include <algorithm>
#include <mutex>

namespace sentrovel {

namespace fs = std::filesystem;

namespace {

// Compares without regard to case, so "de.LNG" counts; only the last extension is looked at, so
// "de.lng.old" does not.
bool hasLanguageFileExtension(const fs::path& file) {
    return sameTextIgnoringCase(file.extension().string(), ".lng");
}

// Log lines are single lines.
std::string oneLine(std::string text) {
    // Each CR LF becomes one space and the search goes on from that space; a lone CR or LF stays.
    for (auto at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.replace(at, 2, " ");
    return text;
}

} // namespace

LanguageManager::LanguageManager(std::span<const std::uint8_t> constantsTable,
                                 std::function<int()> systemLanguage)
    : systemLanguage_(std::move(systemLanguage)), constants_(readConstantsStream(constantsTable)) {
    // Fills both value tables from the table's defaults in the western code page before the object
    // is shared, which also moves textsVersion from 0 to 1.
    applyConstants(nullptr);
}

LanguageManager::~LanguageManager() = default;

void LanguageManager::scanForLanguageFiles(const fs::path& folder) {
    std::error_code error;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error) && hasLanguageFileExtension(entry.path()))
            files.push_back(entry.path());
    }
    // Registration runs in path order, so when two files carry one LANGID, the later one in that
    // order replaces the earlier one's file.
    std::sort(files.begin(), files.end());
    for (const auto& file : files)
        registerLanguageFile(file);
}

bool LanguageManager::registerLanguageFile(const fs::path& file) {
    std::optional<int> id;
    try {
        id = readLanguageFileId(file);
    } catch (const std::exception&) {
        return false; // unreadable: not offered
    }
    if (!id)
        return false;
    if (*id == defaultLanguageId)
        return true; // the built-in texts cannot be replaced
    if (const auto index = languageIndex(*id))
        languages_[static_cast<std::size_t>(*index)].file = file;
    else
        languages_.push_back({*id, file});
    return true;
}

QString LanguageManager::languageName(int index) const {
    return languageDisplayName(languageId(index));
}

std::optional<int> LanguageManager::languageIndex(int id) const {
    const auto found = std::find_if(languages_.begin(), languages_.end(),
                                    [id](const Language& language) { return language.id == id; });
    if (found == languages_.end())
        return std::nullopt;
    return static_cast<int>(found - languages_.begin());
}

int LanguageManager::currentLanguageIndex() const {
    std::shared_lock lock(lock_);
    return currentIndex_;
}

int LanguageManager::currentLanguageId() const {
    std::shared_lock lock(lock_);
    return currentId_;
}

void LanguageManager::setLanguage(int id) {
    // The default id and any id not in the list both pick entry 0: setLanguage(1031) with no
    // German file registered switches to the built-in 1033.
    const int target = id == defaultLanguageId ? 0 : languageIndex(id).value_or(0);
    const Language& language = languages_[static_cast<std::size_t>(target)];
    // Read before taking the lock: lookups need not wait for the disk, and a
    // file that fails leaves everything as it was.
    std::optional<LanguageTranslations> translations;
    if (target != 0)
        translations = readLanguageFile(language.file);
    {
        std::unique_lock lock(lock_);
        // Choosing the current entry ends here, after its file was already read, with no window
        // update and no handler call.
        if (target == currentIndex_)
            return;
        // The code page must change before applyConstants, which converts every constant into
        // ansiValues_ with it.
        codePage_ = CodePage(ansiCodePageForLanguageId(language.id));
        currentIndex_ = target;
        currentId_ = language.id;
        applyConstants(translations ? &*translations : nullptr);
    }
    // Set outside the lock because only the main thread reads it, but before the windows loop,
    // since a window registered from a handler reads it; for entry 0 it becomes empty.
    currentTranslations_ = std::move(translations);
    // By index: a handler may register another window.
    for (std::size_t i = 0; i < windows_.size(); ++i)
        applyWindow(*windows_[i]);
    if (onSwitched_)
        onSwitched_(target);
}

void LanguageManager::selectLanguage(int position) {
    // An out-of-range position falls back to entry 0: with three languages, selectLanguage(5)
    // selects and switches to the built-in language.
    selectedIndex_ = position >= 0 && position < languageCount() ? position : 0;
    setLanguage(languageId(selectedIndex_));
}

void LanguageManager::chooseAtStart(int storedLanguageId) {
    std::optional<int> chosen;
    if (storedLanguageId != -1)
        chosen = languageIndex(storedLanguageId);
    // No stored choice, or one not in the list, falls back to the user's default language; when
    // that is missing too, nothing changes.
    if (!chosen)
        chosen = languageIndex(systemLanguage_());
    if (!chosen)
        return;
    // The list shows the entry taken even when its file fails below.
    selectedIndex_ = *chosen;
    const Language& language = languages_[static_cast<std::size_t>(*chosen)];
    try {
        setLanguage(language.id);
    } catch (const std::exception& error) {
        // Rewraps any failure with the id, the file path and the reason on one line; the failed
        // switch left the current language as it was.
        throw TranslationError("Language " + std::to_string(language.id) + " (" + language.file.string() +
                               ") not loaded, the default language stays: " + oneLine(error.what()));
    }
}

std::string LanguageManager::constantValue(std::string_view name) const {
    return valueIn(ansiValues_, name);
}

std::string LanguageManager::constantValueUtf8(std::string_view name) const {
    return valueIn(utf8Values_, name);
}

std::string LanguageManager::valueIn(const std::vector<std::string>& values, std::string_view name) const {
    std::shared_lock lock(lock_);
    const auto index = constants_.indexOf(name);
    if (!index)
        throw UnknownConstantError("Constant \"" + std::string(name) + "\" not found");
    // Both value tables are rebuilt in constants_ order, so the table index found above addresses
    // either of them.
    return values[*index];
}

std::string LanguageManager::toUtf8(std::string_view eightBitText) const {
    // Text that is already valid UTF-8, pure ASCII included, is returned as is; only other bytes
    // are decoded through the current code page.
    if (isValidUtf8(eightBitText))
        return std::string(eightBitText);
    std::shared_lock lock(lock_);
    return utf16ToUtf8(codePage_.toUnicode(eightBitText));
}

std::string LanguageManager::languageTag() const {
    std::string tag = localeForLanguageId(currentLanguageId());
    std::replace(tag.begin(), tag.end(), '_', '-');
    // LANGID 1031 gives "de_DE", returned as "de-DE"; an id with no known locale gives "en-US".
    return tag.empty() ? "en-US" : tag;
}

std::string LanguageManager::toAnsi(std::u16string_view text) const {
    std::shared_lock lock(lock_);
    return codePage_.fromUnicode(text);
}

std::u16string LanguageManager::toUnicode(std::string_view text) const {
    std::shared_lock lock(lock_);
    return codePage_.toUnicode(text);
}

void LanguageManager::registerWindow(WindowTranslator& window) {
    windows_.push_back(&window);
    if (currentTranslations_)
        applyWindow(window);
}

void LanguageManager::unregisterWindow(WindowTranslator& window) {
    windows_.erase(std::remove(windows_.begin(), windows_.end(), &window), windows_.end());
}

// Called with the lock held exclusively (or before any other thread can see the manager).
void LanguageManager::applyConstants(const LanguageTranslations* translations) {
    if (!translations)
        constants_.resetToDefaults();
    else {
        // Constants the file does not name keep the text they had.
        for (const auto& [name, value] : translations->constants) {
            if (const auto index = constants_.indexOf(name))
                constants_.setValue(*index, value);
        }
    }
    ansiValues_.clear();
    utf8Values_.clear();
    for (const auto& constant : constants_) {
        ansiValues_.push_back(codePage_.fromUnicode(constant.value));
        utf8Values_.push_back(utf16ToUtf8(constant.value));
    }
    // Bumped last, after both tables are rebuilt, so a new textsVersion always comes with the new
    // texts.
    textsVersion_.fetch_add(1, std::memory_order_release);
}

void LanguageManager::applyWindow(WindowTranslator& window) const {
    const WindowTexts* texts = nullptr;
    if (currentTranslations_) {
        // A file without this window's section leaves texts null, so every property gets its
        // designed text.
        const auto found = currentTranslations_->windows.find(window.section());
        if (found != currentTranslations_->windows.end())
            texts = &found->second;
    }
    window.applyLanguage(texts);
}

} // namespace sentrovel
