#pragma once

#include <cstddef>
#include <string>

namespace sentrovel {

// The cookie that carries a web session's identifier.
inline constexpr const char* sessionCookieName = "IDHTTPSESSIONID";
// No browser sends more session cookies than this: a request with more is not
// looking for its session, and is not searched for it at length.
inline constexpr std::size_t maxSessionCookiesLookedUp = 16;

// One cookie of a request, or one Set-Cookie of a reply (a reply cookie may carry a path,
// be kept from unencrypted connections and from the pages' scripts, and from requests
// other sites make: sameSite "Lax" or "Strict", empty for the browser's default).
struct Cookie {
    std::string name;
    std::string value;
    std::string path;
    bool secure = false;
    bool httpOnly = false;
    std::string sameSite = {};

    bool operator==(const Cookie&) const = default;
};

} // namespace sentrovel
