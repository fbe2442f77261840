/*
 * Converts text between UTF-16 and either an 8-bit code page or UTF-8, using ICU converters. A
 * CodePage stores only its number and the ICU converter name built from it. Each conversion opens
 * a fresh converter, with "?" as the substitute, and closes it on return. A failure to open or to
 * convert becomes a std::runtime_error that carries the ICU error name. The free UTF-8 helpers
 * each build a throwaway CodePage for 65001.
 */
#include "CodePage.h"

#include <climits>
#include <memory>
#include <stdexcept>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

namespace sentrovel {

namespace {

// This deleter lets std::unique_ptr close a converter on every return, and on every throw after
// the converter was opened.
struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openConverter(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status))
        throw std::runtime_error("Code page \"" + name + "\" is not available: " + u_errorName(status));
    // These are the bytes written for a character that the code page cannot hold when converting
    // from Unicode.
    ucnv_setSubstChars(converter.get(), "?", 1, &status);
    return converter;
}

void check(UErrorCode status, const char* what) {
    if (U_FAILURE(status))
        throw std::runtime_error(std::string(what) + ": " + u_errorName(status));
}

// 65001 maps to "UTF-8". Any other number becomes "windows-" plus the number, so 1251 gives
// "windows-1251".
std::string converterNameFor(int number) {
    return number == CodePage::utf8 ? std::string("UTF-8") : "windows-" + std::to_string(number);
}

} // namespace

// The converter opened here is dropped at once. Its only effect is to make an unusable number
// throw at construction rather than at the first conversion.
CodePage::CodePage(int number) : number_(number), converterName_(converterNameFor(number)) {
    openConverter(converterName_);
}

std::u16string CodePage::toUnicode(std::string_view text) const {
    if (text.empty())
        return {};
    const Converter converter = openConverter(converterName_);
    // One byte never yields more than two UTF-16 code units.
    std::u16string result(text.size() * 2, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(converter.get(), result.data(), static_cast<int32_t>(result.size()),
                                         text.data(), static_cast<int32_t>(text.size()), &status);
    check(status, "Conversion to Unicode failed");
    result.resize(static_cast<std::size_t>(length));
    return result;
}

std::string CodePage::fromUnicode(std::u16string_view text) const {
    if (text.empty())
        return {};
    const Converter converter = openConverter(converterName_);
    // ICU's bound is (units + 10) times the largest byte count per character, so 3 code units into
    // a single-byte page give 13 bytes. The result is then cut to the written length.
    const int32_t capacity = UCNV_GET_MAX_BYTES_FOR_STRING(static_cast<int32_t>(text.size()),
                                                           ucnv_getMaxCharSize(converter.get()));
    std::string result(static_cast<std::size_t>(capacity), '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_fromUChars(converter.get(), result.data(), capacity, text.data(),
                                           static_cast<int32_t>(text.size()), &status);
    check(status, "Conversion from Unicode failed");
    result.resize(static_cast<std::size_t>(length));
    return result;
}

bool isValidUtf8(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX))
        return false;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // Measuring only: ill-formed input is reported, any other answer means well-formed.
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    // With no buffer, well-formed input ends in a buffer-overflow status, or in success when it is
    // empty, so both count as valid. Input longer than int32 can hold was refused above, because
    // ICU takes int32 lengths.
    return status != U_INVALID_CHAR_FOUND && status != U_ILLEGAL_CHAR_FOUND;
}

std::u16string utf8ToUtf16(std::string_view text) {
    return CodePage(CodePage::utf8).toUnicode(text);
}

std::string utf16ToUtf8(std::u16string_view text) {
    return CodePage(CodePage::utf8).fromUnicode(text);
}

} // namespace sentrovel
