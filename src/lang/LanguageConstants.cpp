/*
 * Keeps the constant table sorted by name under a case-insensitive comparison, so add and indexOf
 * both find their position by binary search. add rejects a name that does not start with an ASCII
 * letter or underscore followed by letters, digits and underscores. It also rejects a name equal
 * to an existing one apart from case. Each entry keeps its built-in text, so resetToDefaults can
 * restore it.
 */
#include "LanguageConstants.h"

#include "TextCase.h"

#include <algorithm>

namespace sentrovel {

namespace {

bool isLetterOrUnderscore(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// This needs entries sorted by compareIgnoringCase. add keeps them so by inserting at the position
// found here.
auto lowerBound(const std::vector<LanguageConstant>& entries, std::string_view name) {
    return std::lower_bound(entries.begin(), entries.end(), name,
                            [](const LanguageConstant& entry, std::string_view key) {
                                return compareIgnoringCase(entry.name, key) < 0;
                            });
}

} // namespace

bool isValidConstantName(std::u16string_view name) {
    return !name.empty() && isLetterOrUnderscore(name.front()) &&
           std::all_of(name.begin(), name.end(),
                       [](char16_t c) { return isLetterOrUnderscore(c) || isDigit(c); });
}

std::string invalidConstantNameMessage(std::string_view name) {
    return "Invalid constant name (\"" + std::string(name) + "\")";
}

std::string duplicateConstantNameMessage(std::string_view name) {
    return "Duplicate constant name (\"" + std::string(name) + "\")";
}

void LanguageConstants::add(std::string name, std::u16string defaultValue, std::uint8_t flags) {
    // The name's bytes are widened one at a time, so any byte outside ASCII fails the letter and
    // digit tests.
    if (!isValidConstantName(std::u16string(name.begin(), name.end())))
        throw TranslationError(invalidConstantNameMessage(name));
    const auto position = lowerBound(entries_, name);
    // The lower bound is the first name not below this one, so only that entry can be equal. For
    // example, "abc" added after "ABC" is a duplicate.
    if (position != entries_.end() && sameTextIgnoringCase(position->name, name))
        throw TranslationError(duplicateConstantNameMessage(name));
    // The value is copied before defaultValue is moved into the entry, so the current text starts
    // out equal to the default.
    std::u16string value = defaultValue;
    entries_.insert(position,
                    LanguageConstant{std::move(name), std::move(value), std::move(defaultValue), flags});
}

std::optional<std::size_t> LanguageConstants::indexOf(std::string_view name) const {
    const auto position = lowerBound(entries_, name);
    if (position == entries_.end() || !sameTextIgnoringCase(position->name, name))
        return std::nullopt;
    return static_cast<std::size_t>(position - entries_.begin());
}

void LanguageConstants::resetToDefaults() {
    for (auto& entry : entries_)
        entry.value = entry.defaultValue;
}

} // namespace sentrovel
