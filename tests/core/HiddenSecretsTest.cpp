// What the log keeps of a request line, a header or a central-server command: that a key,
// a password or a cookie was there, never its value.
#include "base/HiddenSecrets.h"

#include <gtest/gtest.h>

namespace sentrovel {
namespace {

TEST(HiddenSecrets, SecretParametersShowTheirNamesNotTheirValues) {
    struct Case {
        const char* text;
        Blanks blanks;
        const char* shown;
    };
    // With EndValues a space ends a value, so " HTTP/1.1" is kept. With BelongToValues spaces are
    // part of the value, so "K ey%" and "p w" are hidden whole. Names match without regard to
    // case, ';' and '#' also end a value, and an empty value is left as it is.
    const Case cases[] = {
        {"GET /index.html?accesskey=Ab_3&user=ann HTTP/1.1", Blanks::EndValues,
         "GET /index.html?accesskey=<hidden>&user=ann HTTP/1.1"},
        {"GET /?user=ann&ACCESSKEY=x#top HTTP/1.1", Blanks::EndValues,
         "GET /?user=ann&ACCESSKEY=<hidden>#top HTTP/1.1"},
        {"http://c/trk-update.php?license=L 1&customer=C&key=K ey%&command=adduser&name=a&pass=p w",
         Blanks::BelongToValues,
         "http://c/trk-update.php?license=L 1&customer=C&key=<hidden>&command=adduser&name=a&pass=<hidden>"},
        {"/x?password=1;key=2", Blanks::EndValues, "/x?password=<hidden>;key=<hidden>"},
        {"accesskey=abc", Blanks::EndValues, "accesskey=<hidden>"},
        {"/x?accesskey=&user=a", Blanks::EndValues, "/x?accesskey=&user=a"}, // nothing to hide
        // Names that only end or start like a secret one are not secret.
        {"/x?monkey=1&keyboard=2&passage=3&user=pass", Blanks::EndValues,
         "/x?monkey=1&keyboard=2&passage=3&user=pass"},
        {"GET /a%20key=1 HTTP/1.1", Blanks::EndValues, "GET /a%20key=1 HTTP/1.1"},
        {"", Blanks::EndValues, ""},
    };
    // The input text is printed with each failure so the failing case can be found.
    for (const Case& c : cases)
        EXPECT_EQ(withSecretParametersHidden(c.text, c.blanks), c.shown) << c.text;
}

// The scheme word of an Authorization header is kept and the rest is hidden; with no scheme word
// the whole value is hidden. Cookie names stay and their values are hidden, while a part with no
// '=' such as "flag" is kept. Only a header named exactly Cookie, in any case, is treated this
// way. Referer gets the same parameter hiding as a request line.
TEST(HiddenSecrets, HeaderLinesHideCredentialsCookieValuesAndSecretParameters) {
    struct Case {
        const char* line;
        const char* shown;
    };
    const Case cases[] = {
        {"Authorization: Basic dmlld2VyOnB3", "Authorization: Basic <hidden>"},
        {"authorization:Basic dmlld2VyOnB3", "authorization:Basic <hidden>"},
        {"Proxy-Authorization: Digest a=1", "Proxy-Authorization: Digest <hidden>"},
        {"Authorization: dmlld2VyOnB3", "Authorization: <hidden>"},
        {"Cookie: IDHTTPSESSIONID=abcdefghijklmno", "Cookie: IDHTTPSESSIONID=<hidden>"},
        {"COOKIE: a=1; IDHTTPSESSIONID=x;flag", "COOKIE: a=<hidden>; IDHTTPSESSIONID=<hidden>;flag"},
        {"Referer: http://h/index.html?accesskey=K1&user=ann",
         "Referer: http://h/index.html?accesskey=<hidden>&user=ann"},
        {"Host: 127.0.0.1", "Host: 127.0.0.1"},
        {"X-Cookie: a=1", "X-Cookie: a=1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(headerLineForLog(c.line), c.shown) << c.line;
}

// The first four characters are kept. A shorter identifier is shown whole, followed by the marker.
TEST(HiddenSecrets, ASessionIdentifierShowsOnlyItsStart) {
    EXPECT_EQ(sessionIdForLog("Ab3xKLMNOPQRSTU"), "Ab3x<hidden>");
    EXPECT_EQ(sessionIdForLog("ab"), "ab<hidden>");
}

} // namespace
} // namespace sentrovel
