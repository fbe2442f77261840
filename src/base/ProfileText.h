#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sentrovel {

struct ProfileEntry {
    std::string name;
    std::string value;
};

// The text of a profile (INI) file, read and changed by the Windows profile
// rules, our own because no INI library both reads by them and keeps the
// lines it does not change:
// - a line's blanks at either end do not count; an empty line is nothing;
// - only ";" at the start of a line makes a comment ("#" is an ordinary character);
// - "[" starts a section header, which ends at the line's last "]";
// - any other line with "=" is a key: the name up to the first "=", the value
//   after it, each without blanks at either end; a line without "=" is ignored;
// - section and key names are compared without regard to (ASCII) case; of
//   repeated sections only the first counts, of repeated keys only the first
//   (a key spelled in another case reads the value of the first of its name);
// - a value between a pair of the same quotes (" or ') is read without them;
//   nothing else is special: no escapes, no continued lines, no comments after
//   a value; a value is read up to 2047 characters.
// A change rewrites only the lines it concerns: comments, unknown lines and
// every other key stay as they were.
class ProfileText {
public:
    static constexpr std::size_t maxValueLength = 2047;

    explicit ProfileText(std::string text = {});

    // The key's value by the rules above; none when the key is missing.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // The keys of the section in file order, each spelling once (its first line), each with the
    // value read for its name: "bob=1" then "Bob=2" lists bob=1 and Bob=1.
    std::vector<ProfileEntry> section(std::string_view name) const;
    bool hasKeys(std::string_view section) const;

    // Sets the key's value: its first line is rewritten, or a line is added at
    // the end of the section, or the section at the end of the text. Throws
    // std::invalid_argument for a name or value that would not read back (see below).
    void write(std::string_view section, std::string_view key, std::string_view value);
    // Removes the section (every section of that name) with all its lines.
    void eraseSection(std::string_view section);
    // Removes the section, then adds it at the end of the text with one line per entry, in order
    // and as spelled, so names that differ only in case each keep their line; no entries, no
    // section. Throws std::invalid_argument, changing nothing, when an entry would not read back.
    void replaceSection(std::string_view section, const std::vector<ProfileEntry>& entries);

    const std::string& text() const { return text_; }

    // Whether two section or key names are the same name to the file.
    static bool sameName(std::string_view a, std::string_view b);
    // Why a key name would not read back as it is written with the value (empty when it
    // would): an empty name, "=", a line break or NUL, blanks at either end, a first ";",
    // or a first "[" on a line that holds a "]" (it would read as a section header).
    static std::string keyProblem(std::string_view name, std::string_view value = {});
    // Why a value would not read back as it is written: a line break or NUL, more than
    // 2047 characters. Blanks at either end or enclosing quotes are kept by quoting it.
    static std::string valueProblem(std::string_view value);

private:
    enum class Kind { Blank, Comment, Section, Key, Other };
    // A part of text_, by position: a copy or move of the text keeps it valid.
    struct Span {
        std::size_t start = 0, size = 0;
    };
    struct Line {
        std::size_t start = 0; // in text_
        Kind kind = Kind::Blank;
        Span name;  // section or key name
        Span value; // key value, trimmed
    };
    struct Range {
        std::size_t header = 0, end = 0; // line indexes: the header and one past the section's last line
    };

    void parse();
    std::string_view at(Span span) const { return std::string_view(text_).substr(span.start, span.size); }
    // A key line's value as read: without a pair of enclosing quotes, cut at maxValueLength.
    std::string valueOf(const Line& line) const;
    // "key=value" and a line end, the value quoted where it would not read back bare.
    std::string keyLine(std::string_view key, std::string_view value) const;
    static void checkEntry(std::string_view key, std::string_view value);
    static void checkSection(std::string_view section);
    // Adds the section at the end of the text with these key lines (each with its line end).
    void appendSection(std::string_view section, const std::string& keyLines);
    Span spanOf(std::string_view part) const {
        return {static_cast<std::size_t>(part.data() - text_.data()), part.size()};
    }
    std::optional<Range> findSection(std::string_view name) const;
    std::optional<std::size_t> findKey(const Range& section, std::string_view key) const;
    // Replaces lines [first, last) with the given text (complete lines, each with its line end).
    void replaceLines(std::size_t first, std::size_t last, const std::string& replacement);
    std::size_t lineOffset(std::size_t index) const;
    std::string_view lineEnd() const;

    std::string text_;
    std::vector<Line> lines_;
};

} // namespace sentrovel
