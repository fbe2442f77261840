/*
 * Holds one window's translatable properties and applies a language to them when the manager asks.
 * Properties are added first, activate registers the window once, and the destructor unregisters
 * it only if it was activated.
 */
#include "WindowTranslator.h"

#include "LanguageManager.h"

#include <algorithm>
#include <stdexcept>

namespace sentrovel {

WindowTranslator::WindowTranslator(LanguageManager& manager, std::string section)
    : manager_(manager), section_(std::move(section)) {}

WindowTranslator::~WindowTranslator() {
    if (active_)
        manager_.unregisterWindow(*this);
}

void WindowTranslator::addProperty(int id, std::u16string defaultText, Setter setter) {
    const bool taken =
        std::any_of(properties_.begin(), properties_.end(), [id](const Property& p) { return p.id == id; });
    // Zero, negative and repeated IDs are refused: adding ID 3 twice throws std::invalid_argument
    // naming the section.
    if (id <= 0 || taken)
        throw std::invalid_argument("Translation ID " + std::to_string(id) + " of " + section_ +
                                    " is not positive or not unique");
    properties_.push_back({id, std::move(defaultText), std::move(setter)});
}

void WindowTranslator::activate() {
    if (active_)
        return;
    active_ = true;
    manager_.registerWindow(*this);
}

void WindowTranslator::applyLanguage(const WindowTexts* texts) {
    // Setters run in the order the properties were added, and the handler runs only after all of
    // them.
    for (const auto& property : properties_) {
        const std::u16string* text = &property.defaultText;
        if (texts) {
            if (const auto found = texts->find(property.id); found != texts->end())
                text = &found->second;
        }
        property.setter(*text);
    }
    if (onLanguageChanged_)
        onLanguageChanged_();
}

} // namespace sentrovel
