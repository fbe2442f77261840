#pragma once

#include "LanguageFile.h"

#include <functional>
#include <string>
#include <vector>

namespace sentrovel {

class LanguageManager;

// One window's link to the language manager: the window's translatable
// properties (translation ID, designed text, setter) and its OnLanguageChanged
// handler. The widgets fill it in the desktop shell; tests fill it in memory.
// Main thread only.
class WindowTranslator {
public:
    using Setter = std::function<void(const std::u16string& text)>;

    WindowTranslator(LanguageManager& manager, std::string section);
    ~WindowTranslator();
    WindowTranslator(const WindowTranslator&) = delete;
    WindowTranslator& operator=(const WindowTranslator&) = delete;

    // id: positive and unique within the window; defaultText: the designed text.
    void addProperty(int id, std::u16string defaultText, Setter setter);
    void setOnLanguageChanged(std::function<void()> handler) { onLanguageChanged_ = std::move(handler); }

    // Registers the window once its properties are in place; a window created
    // while another language than the default is current gets that language's
    // texts and runs its handler at once.
    void activate();
    bool isActive() const { return active_; }

    const std::string& section() const { return section_; }
    LanguageManager& manager() const { return manager_; }

    // The manager's part of a switch: each property gets its text from `texts`,
    // or its designed text when `texts` is null or lacks its ID; then the handler runs.
    void applyLanguage(const WindowTexts* texts);

private:
    struct Property {
        int id;
        std::u16string defaultText;
        Setter setter;
    };

    LanguageManager& manager_;
    std::string section_;
    std::vector<Property> properties_;
    std::function<void()> onLanguageChanged_;
    bool active_ = false;
};

} // namespace sentrovel
