/*
 * Converts text to and from its percent-encoded, form-encoded and Base64 forms. urlEncode and
 * urlDecode work byte by byte. decodeParameters splits a query at "&", turns "+" into blanks and
 * hands each piece to urlDecode. findParameter and parameterValue then search those decoded
 * entries by name, ignoring case. base64Decode reads each character through a lookup table built
 * at compile time.
 */
#include "UrlDecoding.h"

#include "base/TextRules.h"

#include <algorithm>
#include <array>

namespace sentrovel {

namespace {

// Gives the value 0 to 15 of one hexadecimal digit in either case, or -1, which urlDecode treats
// as a broken sequence.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Each byte's value as a Base64 digit; -1 outside the alphabet.
constexpr std::array<signed char, 256> base64Digits = [] {
    // Every byte starts as -1; each alphabet character then gets its position, 'A' 0 up to '/' 63.
    std::array<signed char, 256> digits{};
    digits.fill(-1);
    const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t value = 0; value < alphabet.size(); ++value)
        digits[static_cast<unsigned char>(alphabet[value])] = static_cast<signed char>(value);
    return digits;
}();

} // namespace

std::string urlEncode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    // The worst case is every byte becoming three characters.
    encoded.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                           byte == '~';
        if (plain) {
            encoded += c;
        } else {
            encoded += '%';
            // High nibble first, then low: a blank (0x20) gives "%20".
            encoded += hex[byte >> 4];
            encoded += hex[byte & 15];
        }
    }
    return encoded;
}

std::string urlDecode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    std::size_t i = 0;
    while (true) {
        // find gives npos when no "%" is left; min turns that into text.size(), so the tail is
        // appended and the loop returns.
        const std::size_t percent = std::min(text.find('%', i), text.size());
        decoded.append(text.substr(i, percent - i));
        if (percent == text.size())
            return decoded;
        // A "%" in the last or second-to-last position yields -1 here and so counts as broken.
        const int high = percent + 1 < text.size() ? hexDigit(text[percent + 1]) : -1;
        const int low = percent + 2 < text.size() ? hexDigit(text[percent + 2]) : -1;
        if (high >= 0 && low >= 0 && (high | low) != 0)
            decoded += static_cast<char>(high * 16 + low);
        // For "a%4": percent is 1, high 4, low -1, i becomes min(4, 3) = 3, and "a" is returned.
        i = std::min(percent + 3, text.size()); // a broken or NUL sequence vanishes whole
    }
}

std::vector<std::string> decodeParameters(std::string_view text) {
    std::vector<std::string> entries;
    if (text.empty())
        return entries;
    std::size_t start = 0;
    while (true) {
        // A trailing "&" leaves a last empty entry: "a=1&" gives "a=1" and "".
        const std::size_t end = std::min(text.find('&', start), text.size());
        std::string piece(text.substr(start, end - start));
        // "+" is replaced before decoding, so "%2B" still comes out as a literal "+".
        std::replace(piece.begin(), piece.end(), '+', ' ');
        entries.push_back(urlDecode(piece));
        if (end == text.size())
            return entries;
        start = end + 1;
    }
}

std::optional<std::string> findParameter(const std::vector<std::string>& entries, std::string_view name) {
    for (const std::string& entry : entries) {
        // Only the first "=" splits, so a value may itself contain "=".
        const std::size_t equals = entry.find('=');
        if (equals != std::string::npos &&
            equalsIgnoringCase(std::string_view(entry).substr(0, equals), name))
            return entry.substr(equals + 1);
    }
    return std::nullopt;
}

std::string parameterValue(const std::vector<std::string>& entries, std::string_view name) {
    return findParameter(entries, name).value_or("");
}

std::string base64Decode(std::string_view text) {
    std::string decoded;
    // Four digits make three bytes; the extra 2 covers a final partial group.
    decoded.reserve(text.size() / 4 * 3 + 2);
    unsigned bits = 0;
    int bitCount = 0;
    for (const char c : text) {
        if (c == '=')
            break;
        const int digit = base64Digits[static_cast<unsigned char>(c)];
        if (digit < 0)
            continue;
        // Only the low bitCount bits are pending; higher bits shifted out of the unsigned value
        // are already emitted and do no harm.
        bits = (bits << 6) | static_cast<unsigned>(digit);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            decoded += static_cast<char>((bits >> bitCount) & 0xFF);
        }
    }
    // Fewer than 8 leftover bits at the end are dropped.
    return decoded;
}

} // namespace sentrovel
