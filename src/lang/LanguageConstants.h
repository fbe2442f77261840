#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sentrovel {

// A table or a language file refused: a bad or repeated name, a bad stream.
class TranslationError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct LanguageConstant {
    std::string name;
    std::u16string value;        // the text in the current language
    std::u16string defaultValue; // the built-in text
    std::uint8_t flags = 0;
};

// A letter or underscore, then letters, digits and underscores.
bool isValidConstantName(std::u16string_view name);

// The language constants, kept sorted by name without regard to case, so a
// lookup is a binary search and two names differing only in case cannot coexist.
class LanguageConstants {
public:
    // Inserts in sorted position with value = default value; throws TranslationError
    // for an invalid name ("Invalid constant name") or a repeated one ("Duplicate constant name").
    void add(std::string name, std::u16string defaultValue, std::uint8_t flags = 0);

    std::optional<std::size_t> indexOf(std::string_view name) const;
    const LanguageConstant& at(std::size_t index) const { return entries_.at(index); }
    std::size_t size() const { return entries_.size(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    void setValue(std::size_t index, std::u16string value) { entries_.at(index).value = std::move(value); }
    void resetToDefaults();

private:
    std::vector<LanguageConstant> entries_;
};

std::string invalidConstantNameMessage(std::string_view name);
std::string duplicateConstantNameMessage(std::string_view name);

} // namespace sentrovel
