// What a visitor's request carries, decoded: any bytes percent-encoded decode to themselves
// (but NUL, which never passes), parameters split at "&" and are found by name, Basic
// credentials decode to the user and password sent, and the cookies read from a Cookie header
// are read the same again when written back as one.
// Input: a name NUL a value NUL a Cookie header's value.
#include "FuzzInput.h"
#include "http/RequestParser.h"
#include "http/UrlDecoding.h"

#include <algorithm>

namespace {

using namespace sentrovel;
using fuzz::require;

std::string percentEncoded(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        encoded += {'%', digits[byte >> 4], digits[byte & 15]};
    }
    return encoded;
}

std::string base64Encoded(std::string_view text) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, text.size() - i);
        unsigned bits = 0;
        for (std::size_t k = 0; k < 3; ++k)
            bits = (bits << 8) | (k < count ? static_cast<unsigned char>(text[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k)
            encoded += k <= count ? alphabet[(bits >> (18 - 6 * k)) & 63] : '=';
    }
    return encoded;
}

std::string withoutNul(std::string text) {
    std::erase(text, '\0');
    return text;
}

void checkUrlDecoding(const std::string& name, const std::string& value) {
    require(urlDecode(percentEncoded(value)) == withoutNul(value),
            "percent-encoded bytes decode to themselves");
    require(urlDecode(value).size() <= value.size(), "decoding never lengthens a text");
    const auto entries = decodeParameters(percentEncoded(name) + "=" + percentEncoded(value) + "&" + value);
    require(entries.size() == 2 + static_cast<std::size_t>(std::count(value.begin(), value.end(), '&')),
            "one entry per piece between \"&\"");
    const std::string decodedName = withoutNul(name);
    if (decodedName.find('=') == std::string::npos)
        require(findParameter(entries, decodedName) == withoutNul(value), "a parameter is found by its name");
}

std::optional<HttpRequest> parsedHead(const std::string& headers) {
    ParseResult result = parseRequest("GET / HTTP/1.1\r\n" + headers + "\r\n", false, RequestLimits{});
    if (result.status != ParseResult::Status::Complete)
        return std::nullopt;
    return std::move(result.request);
}

bool holdsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

void checkCredentials(const std::string& user, const std::string& password) {
    if (user.find(':') != std::string::npos)
        return;
    const auto request = parsedHead("Authorization: Basic " + base64Encoded(user + ":" + password) + "\r\n");
    require(request && request->AuthUser == user && request->AuthPassword == password,
            "Basic credentials decode to the user and password sent");
}

// Every cookie between ";" and ";": the blanks a header loses at either end are none of a
// name's or value's.
std::string cookieHeader(const std::vector<Cookie>& cookies) {
    std::string header;
    for (const auto& cookie : cookies)
        header += "; " + cookie.name + "=" + cookie.value;
    return header + ";";
}

void checkCookies(const std::string& header) {
    if (holdsLineBreak(header))
        return;
    const auto request = parsedHead("Cookie: " + header + "\r\n");
    if (!request)
        return;
    const auto& cookies = request->RequestCookies;
    require(cookies.size() <= 1 + static_cast<std::size_t>(std::count(header.begin(), header.end(), ';')),
            "one cookie per piece between \";\" at most");
    require(request->sessionCookieValues().size() <= maxSessionCookiesLookedUp,
            "the session cookies looked up are bounded");
    const auto again = parsedHead("Cookie: " + cookieHeader(cookies) + "\r\n");
    require(again && again->RequestCookies == cookies, "cookies written back read the same");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::fields(data, size, 3);
    checkUrlDecoding(parts[0], parts[1]);
    require(base64Decode(base64Encoded(parts[1])) == parts[1], "Base64 decodes what it encodes");
    checkCredentials(parts[0], parts[1]);
    checkCookies(parts[2]);
    return 0;
}
