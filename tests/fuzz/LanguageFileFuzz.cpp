// A language file in any encoding (8-bit in the code page its LANGID names, UTF-8 or UTF-16 with
// their marks): decoding gives lines without line ends; the same lines written as UTF-16 decode
// to the same lines and read as the same translations (or fail on the same line), so each
// encoding only changes how the bytes become text. A bad file is a TranslationError, nothing else.
// Input: the file's bytes.
#include "FuzzInput.h"
#include "lang/LanguageConstants.h"
#include "lang/LanguageFile.h"
#include "lang/LanguageFileText.h"

#include <optional>

namespace {

using namespace sentrovel;
using fuzz::require;

// Every line with a CR LF after it, as UTF-16 LE behind its byte-order mark.
std::vector<std::uint8_t> asUtf16File(const std::vector<std::u16string>& lines) {
    std::vector<std::uint8_t> bytes{0xFF, 0xFE};
    for (const auto& line : lines) {
        for (const char16_t c : line + u"\r\n") {
            bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(c >> 8));
        }
    }
    return bytes;
}

struct Reading {
    std::optional<LanguageTranslations> translations;
    std::string failure;
};

Reading read(const std::vector<std::uint8_t>& bytes) {
    try {
        return {parseLanguageFile(bytes), {}};
    } catch (const TranslationError& error) {
        require(error.what()[0] != '\0', "a failure says why");
        return {std::nullopt, error.what()};
    }
}

bool same(const Reading& a, const Reading& b) {
    if (!a.translations || !b.translations)
        return !a.translations && !b.translations && a.failure == b.failure;
    return a.translations->languageId == b.translations->languageId &&
           a.translations->constants == b.translations->constants &&
           a.translations->windows == b.translations->windows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    const LanguageFileText text = decodeLanguageFile(bytes);
    for (const auto& line : text.lines)
        require(line.find_first_of(u"\r\n") == std::u16string::npos, "a line holds no line end");

    const std::vector<std::uint8_t> utf16 = asUtf16File(text.lines);
    const LanguageFileText again = decodeLanguageFile(utf16);
    require(again.lines == text.lines, "the lines written as UTF-16 decode the same");
    require(again.codePage == text.codePage, "the lines name the same code page");

    const Reading reading = read(bytes);
    if (reading.translations) {
        const auto id = reading.translations->languageId;
        require(!id || (*id > 0 && *id <= 0xFFFF), "a LANGID is a language identifier");
    }
    require(same(reading, read(utf16)), "the same lines read as the same translations");
    return 0;
}
