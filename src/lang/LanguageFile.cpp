/*
 * Parses a language file into its LANGID, its constants and its per-window translations.
 * decodeLanguageFile first turns the bytes into lines. LanguageFileParser then takes the lines in
 * order, tracking the current section. parseLanguageFile rewraps any std::invalid_argument raised
 * by a line as a TranslationError that carries the line's index. Lines before the first section
 * are parameters, which the parser skips; the LANGID among them is read separately from the same
 * lines once parsing ends.
 */
#include "LanguageFile.h"

#include "CodePage.h"
#include "LanguageConstants.h"
#include "LanguageFileText.h"
#include "TextEscapes.h"
#include "base/RegularFile.h"

#include <limits>
#include <stdexcept>

namespace sentrovel {

namespace {

struct NameValue {
    std::u16string_view name, value;
};

// "name=value" split at the first "=", both trimmed; none without "=" or without a name.
std::optional<NameValue> splitNameValue(std::u16string_view line) {
    // Only the first "=" splits the line, so "a = b = c" gives name "a" and value "b = c".
    const auto equals = line.find(u'=');
    if (equals == std::u16string_view::npos)
        return std::nullopt;
    const NameValue pair{trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1))};
    if (pair.name.empty())
        return std::nullopt;
    return pair;
}

// "[" name "]" with a name left after trimming.
std::optional<std::u16string_view> sectionName(std::u16string_view line) {
    // A line such as "[ ]" has no name here. Having no "=", it is then ignored as a plain line.
    if (line.size() < 3 || line.front() != u'[' || line.back() != u']')
        return std::nullopt;
    const std::u16string_view name = trimmed(line.substr(1, line.size() - 2));
    if (name.empty())
        return std::nullopt;
    return name;
}

// A decimal number above 0 (leading zeros allowed) that fits an int.
std::optional<int> translationId(std::u16string_view text) {
    long long value = 0;
    for (const char16_t c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // The limit is checked after each digit, so the value stays well inside long long. "007"
        // gives 7, while "0" and "2147483648" give none.
        value = value * 10 + (c - u'0');
        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    if (value == 0)
        return std::nullopt;
    return static_cast<int>(value);
}

class LanguageFileParser {
public:
    explicit LanguageFileParser(const LanguageFileText& text) : codePage_(text.codePage) {}

    void parseLine(std::u16string_view raw) {
        const std::u16string_view line = trimmed(raw);
        if (line.empty() || line.front() == u';')
            return;
        if (const auto name = sectionName(line)) {
            enterSection(*name);
            return;
        }
        const auto pair = splitNameValue(line);
        // Text that is neither a section header nor a name=value pair is skipped, as is every pair
        // in the parameter part.
        if (!pair || section_ == Section::Parameters)
            return;
        if (section_ == Section::Constants)
            addConstant(*pair);
        else
            addWindowText(*pair);
    }

    LanguageTranslations take() { return std::move(result_); }

private:
    enum class Section { Parameters, Constants, Window };

    void enterSection(std::u16string_view name) {
        // Section names match without regard to case, and operator[] reuses an existing window
        // map. So two sections whose names differ only in case merge, and a translation ID
        // repeated across them still throws.
        const std::string key = utf16ToUtf8(name);
        if (sameTextIgnoringCase(key, constantsSectionName)) {
            section_ = Section::Constants;
            return;
        }
        section_ = Section::Window;
        // window_ points into a std::map node, which stays valid as more windows are added.
        window_ = &result_.windows[key];
    }

    void addConstant(const NameValue& pair) {
        if (!isValidConstantName(pair.name))
            throw std::invalid_argument(invalidConstantNameMessage(codePage_.fromUnicode(pair.name)));
        const std::string name(pair.name.begin(), pair.name.end()); // ASCII, checked above
        if (!result_.constants.emplace(name, unescapeLanguageText(pair.value)).second)
            throw std::invalid_argument(duplicateConstantNameMessage(name));
    }

    void addWindowText(const NameValue& pair) {
        const auto id = translationId(pair.name);
        // A name that is not a positive int is skipped, not refused.
        if (!id)
            return;
        if (!window_->emplace(*id, unescapeLanguageText(pair.value)).second)
            throw std::invalid_argument("Duplicate property value translation ID (" + std::to_string(*id) +
                                        ")");
    }

    CodePage codePage_;
    LanguageTranslations result_;
    Section section_ = Section::Parameters;
    WindowTexts* window_ = nullptr;
};

// Language files lie beside the program where others may put files: one that is not a regular
// file (a FIFO would hold the scan and the switch for ever) or is far too large is refused.
std::vector<std::uint8_t> readBytes(const std::filesystem::path& file) {
    const RegularFile read = RegularFile::read(file);
    // Missing gives "Cannot open". A non-regular file or a failed read gives "Cannot read"
    // followed by the reason.
    switch (read.status) {
    case RegularFile::Status::Read:
        return {read.text.begin(), read.text.end()};
    case RegularFile::Status::Missing:
        throw std::runtime_error("Cannot open language file \"" + file.string() + "\"");
    case RegularFile::Status::NotRegular:
    case RegularFile::Status::Failed:
        break;
    }
    throw std::runtime_error("Cannot read language file \"" + file.string() + "\": " + read.problem);
}

} // namespace

LanguageTranslations parseLanguageFile(const std::vector<std::uint8_t>& bytes) {
    const LanguageFileText text = decodeLanguageFile(bytes);
    LanguageFileParser parser(text);
    for (std::size_t line = 0; line < text.lines.size(); ++line) {
        try {
            parser.parseLine(text.lines[line]);
        } catch (const std::invalid_argument& error) {
            throw TranslationError("Loading translations failed.\r\nLine " + std::to_string(line) + ": " +
                                   error.what());
        }
    }
    LanguageTranslations translations = parser.take();
    // The LANGID is taken from the same decoded lines that chose the code page.
    translations.languageId = languageIdParameter(text.lines);
    return translations;
}

LanguageTranslations readLanguageFile(const std::filesystem::path& file) {
    return parseLanguageFile(readBytes(file));
}

std::optional<int> readLanguageFileId(const std::filesystem::path& file) {
    // This decodes the whole file but reads only the parameter lines.
    return languageIdParameter(decodeLanguageFile(readBytes(file)).lines);
}

} // namespace sentrovel
