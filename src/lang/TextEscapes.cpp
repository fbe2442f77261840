/*
 * Decodes the escapes of language-file values in one pass, into a string reserved at the input's
 * length.
 */
#include "TextEscapes.h"

namespace sentrovel {

namespace {
bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
} // namespace

std::u16string unescapeLanguageText(std::u16string_view text) {
    std::u16string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A trailing backslash sees '\0' as its next character and is kept.
        const char16_t next = i + 1 < text.size() ? text[i + 1] : u'\0';
        if (c != u'\\') {
            result += c;
        } else if (next == u'n') {
            result += u"\r\n";
            ++i;
        } else if (next == u't') {
            result += u'\t';
            ++i;
        } else if (next == u'\\') {
            result += u'\\';
            ++i;
        } else if (isDigit(next) && i + 2 < text.size() && isDigit(text[i + 2])) {
            result += static_cast<char16_t>((next - u'0') * 10 + (text[i + 2] - u'0'));
            i += 2;
        } else {
            result += c;
        }
    }
    return result;
}

} // namespace sentrovel
