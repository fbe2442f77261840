/*
 * Splits the text into a table of lines, each marked blank, comment, section header, key or other,
 * with names and values held as offsets into the text. Reads find the first header of a name, case
 * aside, and within its lines the first key of that name. Every change is checked in full before
 * anything is touched, then spliced in as whole lines by replaceLines, which parses the text again
 * so the table always matches it; lines outside the change keep their bytes.
 */
#include "ProfileText.h"

#include <algorithm>
#include <stdexcept>

namespace sentrovel {

namespace {

// Carriage return counts as a blank, so a CRLF line loses its \r when trimmed; the newline itself
// never gets here, since lines are split at it.
constexpr std::string_view blanks = " \t\r\v\f";
constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";

bool isBlank(char c) {
    return blanks.find(c) != std::string_view::npos;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return text.substr(text.size()); // empty, but still where the text ends
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Only A to Z are folded; any other byte, including each byte of a non-ASCII letter, must match
// exactly.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A lone quote is not a pair, and the closing quote must match the opening one, so "a' keeps both.
bool enclosedInQuotes(std::string_view text) {
    return text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front();
}

// The explicit length 3 keeps the NUL in the set; built from the literal alone, the view would
// stop before it.
bool holdsLineBreak(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

} // namespace

bool ProfileText::sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

ProfileText::ProfileText(std::string text) : text_(std::move(text)) {
    parse();
}

// Empty text gives no lines, and a final line end adds no empty line after it: "a\n" is one line,
// "a\nb" two.
void ProfileText::parse() {
    lines_.clear();
    std::size_t start = 0;
    while (start < text_.size()) {
        const std::size_t newline = text_.find('\n', start);
        const std::size_t end = newline == std::string::npos ? text_.size() : newline;
        Line line;
        line.start = start;
        std::string_view view(text_.data() + start, end - start);
        // An editor's UTF-8 mark before the first line must not hide its section header.
        if (start == 0 && view.starts_with(utf8Mark))
            view.remove_prefix(utf8Mark.size());
        view = trimmed(view);
        if (view.empty()) {
            line.kind = Kind::Blank;
        } else if (view.front() == ';') {
            line.kind = Kind::Comment;
        } else if (const auto close = view.rfind(']');
                   view.front() == '[' && close != std::string_view::npos) {
            line.kind = Kind::Section;
            // Blanks inside the brackets stay in the name: "[ A ]" names " A ", a different
            // section from "[A]".
            line.name = spanOf(view.substr(1, close - 1));
        } else if (const auto equals = view.find('=');
                   equals != std::string_view::npos && !trimmed(view.substr(0, equals)).empty()) {
            line.kind = Kind::Key;
            line.name = spanOf(trimmed(view.substr(0, equals)));
            line.value = spanOf(trimmed(view.substr(equals + 1)));
        } else {
            line.kind = Kind::Other;
        }
        lines_.push_back(line);
        start = end + 1;
    }
}

// Only the first header of the name is found; its range runs up to the next header of any name, so
// comments and blanks before that header belong to it.
std::optional<ProfileText::Range> ProfileText::findSection(std::string_view name) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind != Kind::Section || !sameName(at(lines_[i].name), name))
            continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && lines_[end].kind != Kind::Section)
            ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> ProfileText::findKey(const Range& section, std::string_view key) const {
    for (std::size_t i = section.header + 1; i < section.end; ++i) {
        if (lines_[i].kind == Kind::Key && sameName(at(lines_[i].name), key))
            return i;
    }
    return std::nullopt;
}

std::optional<std::string> ProfileText::value(std::string_view section, std::string_view key) const {
    const auto range = findSection(section);
    const auto line = range ? findKey(*range, key) : std::nullopt;
    if (!line)
        return std::nullopt;
    return valueOf(lines_[*line]);
}

// Quotes come off before the cut, so a quoted value of 2049 characters keeps all 2047 inside.
std::string ProfileText::valueOf(const Line& line) const {
    std::string_view value = at(line.value);
    if (enclosedInQuotes(value))
        value = value.substr(1, value.size() - 2);
    return std::string(value.substr(0, maxValueLength));
}

std::vector<ProfileEntry> ProfileText::section(std::string_view name) const {
    std::vector<ProfileEntry> entries;
    const auto range = findSection(name);
    if (!range)
        return entries;
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        if (lines_[i].kind != Kind::Key)
            continue;
        const std::string_view key = at(lines_[i].name);
        // Spellings are told apart exactly here, while findKey matches case aside: a second "bob"
        // line is skipped, and a "Bob" line gets its own entry with the value of the first bob.
        if (std::any_of(entries.begin(), entries.end(),
                        [&](const ProfileEntry& entry) { return entry.name == key; }))
            continue;
        entries.push_back({std::string(key), valueOf(lines_[*findKey(*range, key)])});
    }
    return entries;
}

bool ProfileText::hasKeys(std::string_view section) const {
    const auto range = findSection(section);
    return range && std::any_of(lines_.begin() + static_cast<std::ptrdiff_t>(range->header) + 1,
                                lines_.begin() + static_cast<std::ptrdiff_t>(range->end),
                                [](const Line& line) { return line.kind == Kind::Key; });
}

void ProfileText::checkEntry(std::string_view key, std::string_view value) {
    if (const std::string problem = keyProblem(key, value); !problem.empty())
        throw std::invalid_argument("A key " + problem + ": " + std::string(key));
    if (const std::string problem = valueProblem(value); !problem.empty())
        throw std::invalid_argument("A value " + problem + ": " + std::string(key));
}

std::string ProfileText::keyLine(std::string_view key, std::string_view value) const {
    // The reader trims a value and takes one pair of enclosing quotes off: a value that would lose
    // something to either is written inside a pair of its own.
    const bool quoted =
        !value.empty() && (isBlank(value.front()) || isBlank(value.back()) || enclosedInQuotes(value));
    // A value of " a" becomes the line key=" a" and 'x' becomes key="'x'", which reads back as
    // 'x'; an empty value is left bare.
    const std::string shown = quoted ? "\"" + std::string(value) + "\"" : std::string(value);
    return std::string(key) + "=" + shown + std::string(lineEnd());
}

void ProfileText::checkSection(std::string_view section) {
    if (section.empty() || holdsLineBreak(section) || section.find(']') != std::string_view::npos)
        throw std::invalid_argument("A section name cannot be empty or hold \"]\" or a line break");
}

void ProfileText::appendSection(std::string_view section, const std::string& keyLines) {
    const std::string end(lineEnd());
    // A blank line goes before the new header unless the text is empty or already ends in a blank
    // line: "[A]\nx=1\n" plus section B becomes "[A]\nx=1\n\n[B]\n".
    const bool separate = !lines_.empty() && lines_.back().kind != Kind::Blank;
    replaceLines(lines_.size(), lines_.size(),
                 (separate ? end : "") + "[" + std::string(section) + "]" + end + keyLines);
}

void ProfileText::write(std::string_view section, std::string_view key, std::string_view value) {
    checkSection(section);
    checkEntry(key, value);
    const auto range = findSection(section);
    if (!range) {
        appendSection(section, keyLine(key, value));
        return;
    }
    if (const auto line = findKey(*range, key)) {
        // The name keeps its spelling in the file, as a profile write does.
        replaceLines(*line, *line + 1, keyLine(at(lines_[*line].name), value));
        return;
    }
    // The new line goes after the section's last non-blank line (a comment counts), so blank lines
    // that set off the next header stay below it: in "[A]\nx=1\n\n[B]" it lands before the blank
    // line.
    std::size_t after = range->header + 1;
    for (std::size_t i = after; i < range->end; ++i) {
        if (lines_[i].kind != Kind::Blank)
            after = i + 1;
    }
    replaceLines(after, after, keyLine(key, value));
}

void ProfileText::eraseSection(std::string_view section) {
    // findSection returns only the first section of the name, so each pass removes one, with every
    // line up to the next header, until none is left.
    while (const auto range = findSection(section))
        replaceLines(range->header, range->end, "");
}

void ProfileText::replaceSection(std::string_view section, const std::vector<ProfileEntry>& entries) {
    // The name is checked only when a section will be added, so any name can be erased; every
    // entry is checked before the erase, so a throw changes nothing.
    if (!entries.empty())
        checkSection(section);
    for (const auto& entry : entries)
        checkEntry(entry.name, entry.value);
    eraseSection(section);
    if (entries.empty())
        return;
    // Line after line, not key by key: a name in another case keeps a line of its own.
    std::string keyLines;
    for (const auto& entry : entries)
        keyLines += keyLine(entry.name, entry.value);
    appendSection(section, keyLines);
}

std::size_t ProfileText::lineOffset(std::size_t index) const {
    return index < lines_.size() ? lines_[index].start : text_.size();
}

// Follows the text's first line end: "\r\n" when that line ends so, otherwise "\n", also for text
// with no line end at all.
std::string_view ProfileText::lineEnd() const {
    const auto newline = text_.find('\n');
    return newline != std::string::npos && newline > 0 && text_[newline - 1] == '\r' ? "\r\n" : "\n";
}

void ProfileText::replaceLines(std::size_t first, std::size_t last, const std::string& replacement) {
    std::size_t from = lineOffset(first);
    const std::size_t to = lineOffset(last);
    // A last line without its line end is completed before anything follows it.
    if (to == text_.size() && !text_.empty() && text_.back() != '\n' && from == to) {
        text_ += lineEnd();
        from = text_.size();
        text_ += replacement;
    } else {
        text_.replace(from, to - from, replacement);
    }
    parse();
}

// The value takes part only in the last test, since a whole line "[a=b]" would read as a header
// whichever side of "=" holds the "]".
std::string ProfileText::keyProblem(std::string_view name, std::string_view value) {
    if (name.empty())
        return "cannot be empty";
    if (name.find('=') != std::string_view::npos)
        return "cannot contain \"=\"";
    if (holdsLineBreak(name))
        return "cannot contain a line break";
    // Blanks at either end would be trimmed away on reading, and a first ";" would make the line a
    // comment.
    if (isBlank(name.front()) || isBlank(name.back()))
        return "cannot start or end with a blank";
    if (name.front() == ';')
        return "cannot start with \";\"";
    if (name.front() == '[' &&
        (name.find(']') != std::string_view::npos || value.find(']') != std::string_view::npos))
        return "cannot start with \"[\" on a line that holds \"]\"";
    return {};
}

std::string ProfileText::valueProblem(std::string_view value) {
    if (holdsLineBreak(value))
        return "cannot contain a line break";
    if (value.size() > maxValueLength)
        return "cannot be longer than " + std::to_string(maxValueLength) + " characters";
    return {};
}

} // namespace sentrovel
