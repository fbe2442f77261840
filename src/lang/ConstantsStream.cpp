/*
 * Reads and writes the binary constant table. StreamReader walks a byte span with one cursor,
 * decoding little-endian integers, raw name bytes and UTF-16 text. It throws TranslationError as
 * soon as a field would run past the end. readConstantsStream accepts any version up to the
 * current one and feeds every entry to LanguageConstants::add, so names are checked there.
 * writeConstantsStream always emits the current version.
 */
#include "ConstantsStream.h"

#include "CodePage.h"

#include <limits>

namespace sentrovel {

namespace {

class StreamReader {
public:
    explicit StreamReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint8_t byte() { return take(1)[0]; }

    std::uint16_t uint16() {
        const auto b = take(2);
        // The low byte comes first, so bytes 0x34 0x12 give 0x1234.
        return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    }

    std::int32_t int32() {
        const auto b = take(4);
        const std::uint32_t value =
            static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
            (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
        // The bits are assembled unsigned and then reinterpreted, so FF FF FF FF reads as -1,
        // which the count check then refuses.
        return static_cast<std::int32_t>(value);
    }

    std::string bytes(std::size_t count) {
        const auto b = take(count);
        return std::string(b.begin(), b.end());
    }

    // count is in UTF-16 code units. Each unit takes two bytes, low byte first.
    std::u16string utf16(std::size_t count) {
        const auto b = take(count * 2);
        std::u16string text(count, u'\0');
        for (std::size_t i = 0; i < count; ++i)
            text[i] = static_cast<char16_t>(b[2 * i] | (b[2 * i + 1] << 8));
        return text;
    }

private:
    std::span<const std::uint8_t> take(std::size_t count) {
        // position_ never passes the end, so this subtraction cannot wrap. A read that would pass
        // the end throws instead.
        if (bytes_.size() - position_ < count)
            throw TranslationError("The constant table ends unexpectedly at byte " +
                                   std::to_string(position_));
        const auto part = bytes_.subspan(position_, count);
        position_ += count;
        return part;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

void putUint16(std::vector<std::uint8_t>& out, std::size_t value) {
    // Lengths are stored in 16 bits, so a name over 65535 bytes or a value over 65535 code units
    // is refused rather than truncated.
    if (value > std::numeric_limits<std::uint16_t>::max())
        throw TranslationError("A constant of " + std::to_string(value) + " characters is too long to store");
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putInt32(std::vector<std::uint8_t>& out, std::int32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>((static_cast<std::uint32_t>(value) >> shift) & 0xFF));
}

} // namespace

LanguageConstants readConstantsStream(std::span<const std::uint8_t> bytes) {
    StreamReader reader(bytes);
    const int version = reader.byte();
    if (version > currentConstantsStreamVersion)
        throw TranslationError("Stream version (" + std::to_string(version) +
                               ") is greater than the current one (" +
                               std::to_string(currentConstantsStreamVersion) + ")");
    // Only version 2 has the flag byte and UTF-16 values. Versions 0 and 1 hold 8-bit text in code
    // page 1252.
    const bool unicodeValues = version == 2;
    if (unicodeValues)
        reader.byte(); // the flag byte has no use at run time
    const std::int32_t count = reader.int32();
    if (count < 0)
        throw TranslationError("The constant table has a negative count (" + std::to_string(count) + ")");
    const CodePage legacyCodePage(CodePage::westernEuropean);
    LanguageConstants constants;
    for (std::int32_t i = 0; i < count; ++i) {
        std::string name = reader.bytes(reader.uint16());
        const std::uint16_t length = reader.uint16();
        std::u16string value =
            unicodeValues ? reader.utf16(length) : legacyCodePage.toUnicode(reader.bytes(length));
        constants.add(std::move(name), std::move(value));
    }
    return constants;
}

std::vector<std::uint8_t> writeConstantsStream(const LanguageConstants& constants) {
    std::vector<std::uint8_t> out{currentConstantsStreamVersion, 1};
    putInt32(out, static_cast<std::int32_t>(constants.size()));
    // Entries go out in table order, which is sorted by name without regard to case. For example,
    // name "A" with value u"Hi" gives 01 00 41 02 00 48 00 69 00.
    for (const auto& entry : constants) {
        putUint16(out, entry.name.size());
        out.insert(out.end(), entry.name.begin(), entry.name.end());
        putUint16(out, entry.defaultValue.size());
        for (const char16_t unit : entry.defaultValue) {
            out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
            out.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
    }
    return out;
}

} // namespace sentrovel
