#pragma once

#include <filesystem>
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

// Reads a template as lines (ended by CR, LF or CR LF) and joins them again
// with CR LF after every line. Throws std::runtime_error with the file-open
// error when the file cannot be read; the reply is then a 500 with that text.
std::string loadTemplate(const std::filesystem::path& file);

// Replaces every occurrence, left to right, case-sensitive, without
// overlapping and without searching the inserted value again.
void replacePlaceholder(std::string& page, std::string_view placeholder, std::string_view value);

// Loads the template and applies the replacements in their order.
std::string buildPage(const std::filesystem::path& file, const std::vector<Replacement>& replacements);

// Values from outside put into a page (a visitor's text, names from files that
// others write): HTML-escaped, so they are never markup.
std::string htmlEscaped(std::string_view text);

} // namespace sentrovel
