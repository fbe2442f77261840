/*
 * Turns language file bytes into Unicode lines and finds the LANGID parameter. The encoding is
 * chosen by the byte-order mark. Without a mark, the file is first read as code page 1252 so that
 * the ASCII parameter lines can name the language. It is then decoded again in that language's
 * code page when that page differs from 1252. The code page is recorded even for files that have a
 * mark.
 */
#include "LanguageFileText.h"

#include "CodePage.h"
#include "LanguageLocale.h"
#include "TextCase.h"

#include <string_view>

namespace sentrovel {

namespace {

constexpr std::u16string_view languageIdName = u"LANGID";

bool startsWith(const std::vector<std::uint8_t>& bytes, std::initializer_list<std::uint8_t> mark) {
    return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
}

std::u16string utf16LittleEndian(const std::vector<std::uint8_t>& bytes, std::size_t from) {
    std::u16string text;
    // This is called only after a two-byte mark was found, so bytes.size() is at least from.
    text.reserve((bytes.size() - from) / 2);
    // A last odd byte is half a character: dropped.
    for (std::size_t i = from; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    return text;
}

std::vector<std::u16string> splitLines(std::u16string_view text) {
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        // CR LF counts as one break. "a\r\n\r\nb" gives "a", "" and "b", and a final break adds no
        // empty line.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

bool sameAsciiIgnoringCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               // Any non-ASCII unit makes the names differ, so case is folded only for ASCII
               // letters.
               return x < 128 && y < 128 && foldCase(static_cast<char>(x)) == foldCase(static_cast<char>(y));
           });
}

std::optional<int> parseLanguageId(std::u16string_view text) {
    // Allowing at most five digits keeps the value within int. "1049" gives 1049, while "0" and
    // "70000" give none.
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    int value = 0;
    for (const char16_t c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    if (value == 0 || value > 0xFFFF)
        return std::nullopt;
    return value;
}

std::string asBytes(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

std::u16string_view trimmed(std::u16string_view text) {
    // Every unit up to U+0020 counts as blank, control characters included.
    while (!text.empty() && text.front() <= u' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() <= u' ')
        text.remove_suffix(1);
    return text;
}

std::optional<int> languageIdParameter(const std::vector<std::u16string>& lines) {
    for (const auto& raw : lines) {
        const std::u16string_view line = trimmed(raw);
        if (line.starts_with(u'['))
            break;
        const auto equals = line.find(u'=');
        // The first LANGID line decides, even when its value is unusable, because later lines are
        // not examined.
        if (equals != std::u16string_view::npos &&
            sameAsciiIgnoringCase(trimmed(line.substr(0, equals)), languageIdName))
            return parseLanguageId(trimmed(line.substr(equals + 1)));
    }
    return std::nullopt;
}

LanguageFileText decodeLanguageFile(const std::vector<std::uint8_t>& bytes) {
    const bool utf16 = startsWith(bytes, {0xFF, 0xFE});
    const bool utf8 = !utf16 && startsWith(bytes, {0xEF, 0xBB, 0xBF});
    LanguageFileText text;
    if (utf16)
        text.lines = splitLines(utf16LittleEndian(bytes, 2));
    else if (utf8)
        text.lines = splitLines(utf8ToUtf16(asBytes(bytes).substr(3)));
    else // the parameter lines are ASCII in every code page: read them first to learn the code page
        text.lines = splitLines(CodePage(CodePage::westernEuropean).toUnicode(asBytes(bytes)));
    // Without a usable LANGID, the default language ID picks the code page. For example,
    // LANGID=1049 gives 1251, which triggers a second decoding of an unmarked file.
    text.codePage = ansiCodePageForLanguageId(languageIdParameter(text.lines).value_or(defaultLanguageId));
    if (!utf16 && !utf8 && text.codePage != CodePage::westernEuropean)
        text.lines = splitLines(CodePage(text.codePage).toUnicode(asBytes(bytes)));
    return text;
}

} // namespace sentrovel
