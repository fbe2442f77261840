#pragma once

#include <string>

namespace sentrovel {

// The cookie that carries a web session's identifier.
inline constexpr const char* sessionCookieName = "IDHTTPSESSIONID";

// One cookie of a request, or one Set-Cookie of a reply (a reply cookie may carry a path).
struct Cookie {
    std::string name;
    std::string value;
    std::string path;

    bool operator==(const Cookie&) const = default;
};

} // namespace sentrovel
