#pragma once

#include <string>
#include <string_view>

namespace sentrovel {

// A Windows 8-bit code page (1252, 1251, 932 ...) or UTF-8 (65001), converted
// through ICU. Characters the code page cannot hold become "?". Each conversion
// opens its own converter, so one CodePage may be used from any thread.
class CodePage {
public:
    static constexpr int utf8 = 65001;
    static constexpr int westernEuropean = 1252;

    // Throws std::runtime_error when the platform has no converter for it.
    explicit CodePage(int number);

    int number() const { return number_; }
    std::u16string toUnicode(std::string_view text) const;
    std::string fromUnicode(std::u16string_view text) const;

private:
    int number_;
    std::string converterName_;
};

bool isValidUtf8(std::string_view text);
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

} // namespace sentrovel
