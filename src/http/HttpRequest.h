#pragma once

#include "Cookie.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sentrovel {

class WebSession;

// One parsed GET, POST or HEAD request; text is bytes as received. Lives for one request.
class HttpRequest {
public:
    std::string RequestLine;
    std::string Method; // upper-cased: "GET", "POST" or "HEAD"
    std::string ProtocolVersion;
    std::string Path; // decoded, backslashes turned into slashes
    std::string QueryText;
    std::string FormText;
    std::string ParamText;
    std::vector<std::string> Parameters; // decoded "name=value" entries, in order
    std::string PeerAddress;
    bool Encrypted = false; // came over the HTTPS port
    unsigned short PeerPort = 0;
    std::vector<std::string> HeaderLines;
    std::string Connection;
    std::string ContentType;
    long long ContentLength = -1; // -1: absent or not a number of 0 or more
    std::string Host;
    std::vector<Cookie> RequestCookies;
    bool AuthPresent = false;
    std::string AuthUser;
    std::string AuthPassword;
    // The session the first of the session cookies that names a live one names, and that cookie's
    // value (the last one tried when none does).
    std::shared_ptr<WebSession> Session;
    std::string SessionCookie;

    // The value of the first header line of that name (any case), with its continuation lines.
    std::string header(std::string_view name) const;
    // The value of the first parameter of that name (any case); empty when there is none.
    std::string parameter(std::string_view name) const;
    // The same, telling a missing parameter apart from an empty one.
    std::optional<std::string> findParameter(std::string_view name) const;
    // The values of every cookie of that name (any case), in order.
    std::vector<std::string> cookieValues(std::string_view name) const;
    // The values of the first maxSessionCookiesLookedUp session cookies, in order.
    std::vector<std::string> sessionCookieValues() const;

    // The name of header line `index`; none for a line without a colon.
    std::optional<std::string_view> nameAt(std::size_t index) const;
    // The value of header line `index` (which has a name), with its continuation lines: a view
    // of the line itself, or of `joined` when continuation lines follow.
    std::string_view valueAt(std::size_t index, std::string& joined) const;

private:
    bool lineHasName(std::size_t index, std::string_view name) const;
    std::vector<std::string> cookieValuesUpTo(std::string_view name, std::size_t most) const;
};

} // namespace sentrovel
