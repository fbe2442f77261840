#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sentrovel {

// Looks a language constant up by name in the current language.
using ConstantLookup = std::function<std::string(std::string_view name)>;

// One placeholder and what replaces it; a page applies its list in order.
using Replacement = std::pair<std::string, std::string>;

// Replaces every occurrence, left to right, case-sensitive, without
// overlapping and without searching the inserted value again.
void replacePlaceholder(std::string& page, std::string_view placeholder, std::string_view value);

// The template's text with the replacements applied in their order.
std::string buildPage(std::string templateText, const std::vector<Replacement>& replacements);

// A page text with its last placeholders found once, so building the page for a request only
// joins pieces. The result is the one the replacements applied in order give (a later
// placeholder sees what an earlier one inserted): where a value could make a placeholder (it holds
// a "%"), or the text before a placeholder could begin one, the page is built by the
// replacements themselves.
class PreparedPage {
public:
    PreparedPage(std::string text, std::vector<std::string> placeholders);

    // values: one for each placeholder, in their order.
    std::string build(const std::vector<std::string>& values) const;

private:
    struct Piece {
        std::string text; // a literal piece, when slot is none
        std::size_t slot; // the placeholder this piece stands for, or none
    };
    static constexpr std::size_t none = std::size_t(-1);

    bool mayBeginAPlaceholder(std::ptrdiff_t piece) const;
    bool beginsAPlaceholder(std::string_view text) const;

    std::string text_;
    std::vector<std::string> placeholders_;
    std::vector<Piece> pieces_;
    std::size_t size_ = 0; // the literal pieces' length
    bool joinable_ = true; // no value may complete a placeholder begun before it
};

// Values from outside put into a page (a visitor's text, names from files that
// others write): HTML-escaped, so they are never markup.
std::string htmlEscaped(std::string_view text);

} // namespace sentrovel
