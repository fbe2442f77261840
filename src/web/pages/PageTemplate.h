#pragma once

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

// Values from outside put into a page (a visitor's text, names from files that
// others write): HTML-escaped, so they are never markup.
std::string htmlEscaped(std::string_view text);

} // namespace sentrovel
