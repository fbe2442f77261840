/*
 * Small HTTP client pieces for tests. httpGet sends one request over a WireClient and reads until
 * the server closes. parseReply splits that raw text into a Reply's status, headers and body.
 * cookieHeader and basicHeader build the extra request lines passed in as headerLines.
 */
#pragma once

#include "web/server/WireClient.h"

#include <map>
#include <string>

namespace sentrovel::test {

// One reply as the browser sees it.
struct Reply {
    int status = 0;
    std::multimap<std::string, std::string> headers; // names as sent
    std::string body;

    std::string header(const std::string& name) const {
        // Exact, case-sensitive match; with repeated headers the multimap's first one is returned.
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
    // The value of the IDHTTPSESSIONID cookie the reply sets; empty when it sets none.
    std::string sessionCookie() const {
        const std::string value = header("Set-Cookie");
        const std::string prefix = "IDHTTPSESSIONID=";
        if (!value.starts_with(prefix))
            return {};
        // The value runs up to the first ';'; with none, find gives npos and substr takes the rest
        // of the header.
        return value.substr(prefix.size(), value.find(';') - prefix.size());
    }
    bool has(const std::string& text) const { return body.find(text) != std::string::npos; }
};

inline Reply parseReply(const std::string& raw) {
    Reply reply;
    const auto headEnd = raw.find("\r\n\r\n");
    // Too short for a status line, or no blank line after the head: status stays 0 and nothing
    // else is filled.
    if (raw.size() < 12 || headEnd == std::string::npos)
        return reply;
    // The code sits at offset 9, after "HTTP/1.1 ", so "HTTP/1.1 200 OK" gives 200.
    reply.status = std::stoi(raw.substr(9, 3));
    std::size_t line = raw.find("\r\n") + 2;
    while (line < headEnd) {
        const auto end = raw.find("\r\n", line);
        const auto colon = raw.find(':', line);
        // The value starts two characters after the colon, skipping ": "; a header with no space
        // there would lose its first character.
        reply.headers.emplace(raw.substr(line, colon - line), raw.substr(colon + 2, end - colon - 2));
        line = end + 2;
    }
    reply.body = raw.substr(headEnd + 4);
    return reply;
}

// Extra header lines of a request, each ended by CR LF.
inline std::string cookieHeader(const std::string& sessionId) {
    return "Cookie: IDHTTPSESSIONID=" + sessionId + "\r\n";
}
inline std::string basicHeader(const std::string& userColonPassword) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    std::size_t i = 0;
    // Base64 by hand: each full group of three bytes becomes four characters.
    for (; i + 2 < userColonPassword.size(); i += 3) {
        const unsigned n = (static_cast<unsigned char>(userColonPassword[i]) << 16) |
                           (static_cast<unsigned char>(userColonPassword[i + 1]) << 8) |
                           static_cast<unsigned char>(userColonPassword[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            encoded += alphabet[(n >> shift) & 63];
    }
    // Leftover bytes get padding: a 4-byte input leaves rest 1, giving two characters and "==";
    // rest 2 gives three characters and "=".
    const std::size_t rest = userColonPassword.size() - i;
    if (rest > 0) {
        unsigned n = static_cast<unsigned char>(userColonPassword[i]) << 16;
        if (rest == 2)
            n |= static_cast<unsigned char>(userColonPassword[i + 1]) << 8;
        encoded += alphabet[(n >> 18) & 63];
        encoded += alphabet[(n >> 12) & 63];
        encoded += rest == 2 ? alphabet[(n >> 6) & 63] : '=';
        encoded += '=';
    }
    return "Authorization: Basic " + encoded + "\r\n";
}

// One GET on a fresh connection to 127.0.0.1; `target` is sent as written.
inline Reply httpGet(unsigned short port, const std::string& target, const std::string& headerLines = "") {
    WireClient client(port);
    client.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headerLines +
                "Connection: close\r\n\r\n");
    return parseReply(client.readUntilClosed());
}

} // namespace sentrovel::test
