/*
 * Builds raw constant table streams for tests. Each call appends to one byte buffer and returns
 * the builder, so calls chain. Both text forms start with a 16-bit count, and bytes() hands out
 * the finished buffer.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sentrovel::test {

// Builds constant table streams byte by byte, little-endian.
class StreamBytes {
public:
    StreamBytes& byte(std::uint8_t value) {
        bytes_.push_back(value);
        return *this;
    }
    StreamBytes& uint16(std::uint16_t value) { return byte(value & 0xFF).byte(value >> 8); }
    StreamBytes& int32(std::int32_t value) {
        // The cast to unsigned makes negatives come out in two's complement, for example -1 gives
        // FF FF FF FF.
        const auto bits = static_cast<std::uint32_t>(value);
        return uint16(bits & 0xFFFF).uint16(bits >> 16);
    }
    StreamBytes& text8(std::string_view text) {
        uint16(static_cast<std::uint16_t>(text.size()));
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    StreamBytes& text16(std::u16string_view text) {
        // The count is in UTF-16 units, not bytes: u"ab" gives 02 00 61 00 62 00.
        uint16(static_cast<std::uint16_t>(text.size()));
        for (const char16_t unit : text)
            uint16(unit);
        return *this;
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace sentrovel::test
