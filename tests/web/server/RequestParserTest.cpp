/*
 * Drives parseRequest over in-memory byte strings and checks the parsed request fields, the parse
 * status and how many bytes were consumed. It then checks the Base64 and URL helpers the parser
 * uses. Most tests are tables of rows run in a loop under SCOPED_TRACE, so a failing row is
 * reported by its name. The parser gets the whole buffer on each call, with a flag saying whether
 * the connection has ended. The body tests also pass how many body bytes the connection has
 * already released. Status tells complete requests from ones that need more bytes, invalid ones
 * (which carry an error) and ignored ones.
 */
#include "http/RequestParser.h"

#include "http/UrlDecoding.h"

#include <gtest/gtest.h>

namespace sentrovel {
namespace {

using Status = ParseResult::Status;

// Wraps parseRequest with the defaults most rows want: the connection still open and the default
// RequestLimits.
ParseResult parse(std::string_view input, bool ended = false, RequestLimits limits = {}) {
    return parseRequest(input, ended, limits);
}

TEST(RequestParser, TargetDecodingAndParameters) {
    // Path is the decoded path and QueryText the query as sent. ParamText is a form body joined
    // before the query with '&', and Parameters are the decoded pieces of ParamText.
    struct Row {
        const char* name;
        std::string input;
        std::string path, query, paramText;
        std::vector<std::string> parameters;
    };
    // Shared head of the form rows; the Content-Type value each row appends decides whether the
    // body counts as a form.
    const std::string form = "POST /index.html?local=1 HTTP/1.1\r\nContent-Type: ";
    // In "escapes" the broken %zz drops out of the path whole, and parameters turn '+' into a
    // space ("x=1 2") although urlDecode alone keeps '+'. "empty pieces" shows a split at every
    // '&', so "a=1&&b&" gives four pieces, the trailing empty one included.
    const Row rows[] = {
        {"escapes",
         "GET /a%20b%zz?x=1+2&y=%41 HTTP/1.1\r\n\r\n",
         "/a b",
         "x=1+2&y=%41",
         "x=1+2&y=%41",
         {"x=1 2", "y=A"}},
        {"nul escape vanishes", "GET /a%00b HTTP/1.1\r\n\r\n", "/ab", "", "", {}},
        {"backslash", "GET /snaps\\a.jpg HTTP/1.1\r\n\r\n", "/snaps/a.jpg", "", "", {}},
        {"absolute target",
         "GET http://cam.example:8080/site.html?s=1 HTTP/1.1\r\n\r\n",
         "/site.html",
         "s=1",
         "s=1",
         {"s=1"}},
        {"asterisk", "GET * HTTP/1.1\r\n\r\n", "*", "", "", {}},
        {"empty pieces", "GET /?a=1&&b& HTTP/1.0\r\n\r\n", "/", "a=1&&b&", "a=1&&b&", {"a=1", "", "b", ""}},
        {"form",
         form + "application/x-www-form-urlencoded\r\nContent-Length: 8\r\n\r\nuser=ann",
         "/index.html",
         "local=1",
         "user=ann&local=1",
         {"user=ann", "local=1"}},
        // Its body gives no parameters, so it is not kept either.
        {"form with charset",
         form + "application/x-www-form-urlencoded; charset=UTF-8\r\nContent-Length: 8\r\n\r\nuser=ann",
         "/index.html",
         "local=1",
         "local=1",
         {"local=1"}},
        {"form type in capitals",
         form + "APPLICATION/X-WWW-FORM-URLENCODED\r\nContent-Length: 8\r\n\r\nuser=ann",
         "/index.html",
         "local=1",
         "user=ann&local=1",
         {"user=ann", "local=1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ParseResult result = parse(row.input);
        ASSERT_EQ(result.status, Status::Complete);
        // A complete request must take the whole input here, leaving nothing for a following
        // parse.
        EXPECT_EQ(result.consumed, row.input.size());
        EXPECT_EQ(result.request.Path, row.path);
        EXPECT_EQ(result.request.QueryText, row.query);
        EXPECT_EQ(result.request.ParamText, row.paramText);
        EXPECT_EQ(result.request.Parameters, row.parameters);
    }
}

TEST(RequestParser, RequestLineHeadersAndCookies) {
    // The request line ends in a bare "\n" and still parses; Method is upper-cased while
    // RequestLine keeps the text as sent.
    const ParseResult result = parse("get /x HTTP/1.0\n"
                                     "Host: cam\r\n"
                                     "X-Long: one\r\n"
                                     "\t two\r\n"
                                     "Cookie: a=1; IDHTTPSESSIONID=abc\r\n"
                                     "cookie:IDHTTPSESSIONID=def;  b=2=3;flag\r\n"
                                     "Connection:  Keep-Alive \r\n"
                                     "\r\n");
    ASSERT_EQ(result.status, Status::Complete);
    const HttpRequest& request = result.request;
    EXPECT_EQ(request.RequestLine, "get /x HTTP/1.0");
    EXPECT_EQ(request.Method, "GET");
    EXPECT_EQ(request.ProtocolVersion, "HTTP/1.0");
    EXPECT_EQ(request.HeaderLines.size(), 6u);
    // header() finds "X-Long" by a lower-case name, and the tab-indented continuation is joined to
    // it with one space.
    EXPECT_EQ(request.header("x-long"), "one two");
    EXPECT_EQ(request.Host, "cam");
    // The spaces on both sides of the Connection value are trimmed.
    EXPECT_EQ(request.Connection, "Keep-Alive");
    // Cookies are gathered from both Cookie headers in order, whatever the header name's case. A
    // value keeps everything after its first '=', so "b=2=3" gives "2=3". The repeated name is
    // kept twice, and "flag", which has no '=', gives no cookie.
    const std::vector<Cookie> cookies{
        {"a", "1", ""}, {"IDHTTPSESSIONID", "abc", ""}, {"IDHTTPSESSIONID", "def", ""}, {"b", "2=3", ""}};
    EXPECT_EQ(request.RequestCookies, cookies);
    // cookieValues matches the name without regard to case and returns every value in the order
    // sent.
    EXPECT_EQ(request.cookieValues("idhttpsessionid"), (std::vector<std::string>{"abc", "def"}));
}

TEST(RequestParser, TheFirstLineOfEachNameCountsWithItsContinuation) {
    // Only the first header of each name counts, names compared without regard to case. So "hOST:
    // first" wins over "Host: second", while "X-Host" is not taken as Host.
    const ParseResult result = parse("GET / HTTP/1.1\r\n"
                                     "X-Host: x\r\n"
                                     "hOST: first\r\n"
                                     "Host: second\r\n"
                                     "Content-Type:\r\n"
                                     "Content-Type: text/plain\r\n"
                                     "Connection: keep-\r\n"
                                     " alive\r\n"
                                     "Authorization: Basic\r\n"
                                     "\tYW5uOng=\r\n"
                                     "Authorization: Digest x\r\n"
                                     "Cookie: a=1\r\n"
                                     " b=2\r\n"
                                     "\r\n");
    ASSERT_EQ(result.status, Status::Complete);
    const HttpRequest& request = result.request;
    EXPECT_EQ(request.Host, "first");
    EXPECT_EQ(request.ContentType, "") << "an empty first line is not replaced by a later one";
    EXPECT_EQ(request.Connection, "keep- alive");
    // Credentials come from the first Authorization line with its continuation. The later Digest
    // line is not consulted, so it does not make this request invalid.
    EXPECT_EQ(request.AuthUser, "ann");
    EXPECT_EQ(request.AuthPassword, "x");
    // The continued Cookie line becomes part of a's value rather than a second cookie, since only
    // ';' separates cookies.
    EXPECT_EQ(request.RequestCookies, (std::vector<Cookie>{{"a", "1 b=2", ""}}));
}

TEST(RequestParser, Authorization) {
    struct Row {
        const char* header;
        Status status;
        std::string user, password;
    };
    // The scheme name is matched without regard to case, and credentials that hold no password
    // part give an empty password. A Digest header makes the whole request Invalid.
    const Row rows[] = {
        {"basic YW5uOng6eQ==", Status::Complete, "ann", "x:y"}, // ann:x:y in lower-case basic
        {"Basic YW5u", Status::Complete, "ann", ""},
        {"Digest username=\"ann\"", Status::Invalid, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.header);
        const ParseResult result =
            parse(std::string("GET / HTTP/1.1\r\nAuthorization: ") + row.header + "\r\n\r\n");
        ASSERT_EQ(result.status, row.status);
        if (row.status == Status::Invalid) {
            EXPECT_EQ(to_string(result.error), "Unsupported authorization scheme.");
            continue;
        }
        EXPECT_TRUE(result.request.AuthPresent);
        EXPECT_EQ(result.request.AuthUser, row.user);
        EXPECT_EQ(result.request.AuthPassword, row.password);
    }
}

TEST(RequestParser, IncompleteIsToldApartFromInvalid) {
    struct Row {
        const char* name;
        std::string input;
        bool ended;
        Status status;
        ParseError error;
    };
    // Default limits, against which the rows below send 16400-byte lines and 1048577-byte bodies.
    RequestLimits small;
    // Incomplete means the bytes so far may still become a request, so the caller waits for more.
    // A POST without Content-Length stays Incomplete while the connection is open. An over-long
    // line is refused before its line end arrives. An over-large body is refused whether it is
    // declared or only arrives. OPTIONS is Ignored rather than Invalid.
    const Row rows[] = {
        {"nothing yet", "", false, Status::Incomplete, ParseError::None},
        {"half a line", "GET / HT", false, Status::Incomplete, ParseError::None},
        {"head without its end", "GET / HTTP/1.1\r\nHost: a\r\n", false, Status::Incomplete,
         ParseError::None},
        {"body on its way", "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nab", false, Status::Incomplete,
         ParseError::None},
        {"post without length waits for the end", "POST / HTTP/1.1\r\n\r\nabc", false, Status::Incomplete,
         ParseError::None},
        {"no blank", "GARBAGE\r\n", false, Status::Invalid, ParseError::NoBlankInCommand},
        {"empty line", "\r\n", false, Status::Invalid, ParseError::NoBlankInCommand},
        {"long request line", "GET /" + std::string(16400, 'a'), false, Status::Invalid,
         ParseError::LineTooLong},
        {"long header line", "GET / HTTP/1.1\r\nX: " + std::string(16400, 'a') + "\r\n", false,
         Status::Invalid, ParseError::LineTooLong},
        {"declared body too large", "POST / HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n", false,
         Status::Invalid, ParseError::BodyTooLarge},
        {"undeclared body too large", "POST / HTTP/1.1\r\n\r\n" + std::string(1048577, 'x'), false,
         Status::Invalid, ParseError::BodyTooLarge},
        {"other method", "OPTIONS / HTTP/1.1\r\nHost: a\r\n\r\n", false, Status::Ignored, ParseError::None},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ParseResult result = parse(row.input, row.ended, small);
        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(result.error, row.error);
    }
}

TEST(RequestParser, BodyRules) {
    const std::string formType = "Content-Type: application/x-www-form-urlencoded\r\n";
    // With ended true, a POST without Content-Length takes every byte up to the end as its body.
    const ParseResult untilClosed = parse("POST /f HTTP/1.1\r\n" + formType + "\r\nuser=ann", true);
    ASSERT_EQ(untilClosed.status, Status::Complete);
    EXPECT_EQ(untilClosed.request.FormText, "user=ann");

    // Only POST reads without a length; a GET's extra bytes are the next request.
    const std::string twoRequests = "GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n";
    const ParseResult first = parse(twoRequests);
    ASSERT_EQ(first.status, Status::Complete);
    EXPECT_EQ(first.request.FormText, "");
    // consumed covers the first request alone, so the caller can parse the second from what
    // remains.
    EXPECT_EQ(first.consumed, twoRequests.size() / 2);

    // Content-Length 3 takes exactly "abc"; the "GET" after it is left for the next parse.
    const ParseResult exact = parse("POST / HTTP/1.1\r\n" + formType + "Content-Length: 3\r\n\r\nabcGET");
    ASSERT_EQ(exact.status, Status::Complete);
    EXPECT_EQ(exact.request.FormText, "abc");
    EXPECT_EQ(exact.request.ContentLength, 3);

    // A Content-Length that is not wholly a number is recorded as -1 and does not make a GET
    // invalid.
    const ParseResult notNumber = parse("GET / HTTP/1.1\r\nContent-Length: 12x\r\n\r\n");
    ASSERT_EQ(notNumber.status, Status::Complete);
    EXPECT_EQ(notNumber.request.ContentLength, -1);

    // Each line of another method goes on its own; the empty line then ends the connection.
    const ParseResult skipped = parse("OPTIONS / HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_EQ(skipped.consumed, std::string("OPTIONS / HTTP/1.1\r\n").size());
}

// Only a form's body becomes parameters, so no other body is kept: the parser says where it
// begins, and what of it the connection has let go counts towards its length.
TEST(RequestParser, ABodyThatIsNoFormIsNotKept) {
    // This head has no form Content-Type, so its body bytes are counted but not kept and FormText
    // stays empty.
    const std::string head = "POST /f HTTP/1.1\r\nContent-Length: 10\r\n\r\n";
    const std::string formHead = "POST /f HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                 "Content-Length: 10\r\n\r\n";
    struct Row {
        const char* name;
        std::string input;
        std::size_t letGo;
        bool ended;
        Status status;
        bool keeps;
        std::string formText;
        std::size_t consumed;
    };
    // In "rest after 4 let go", the 4 released bytes plus the 6 present make the 10 declared. The
    // request completes with consumed at head.size() + 6, leaving "GET" behind. A partial form
    // body already reports keepsBody true.
    const Row rows[] = {
        {"first part of a body", head + "0123", 0, false, Status::Incomplete, false, "", 0},
        {"rest after 4 let go", head + "456789GET", 4, false, Status::Complete, false, "", head.size() + 6},
        {"whole body at once", head + "0123456789", 0, false, Status::Complete, false, "", head.size() + 10},
        {"form body kept", formHead + "a=1&b=2345", 0, false, Status::Complete, true, "a=1&b=2345",
         formHead.size() + 10},
        {"form body in part", formHead + "a=1", 0, false, Status::Incomplete, true, "", 0},
        {"no length, let go until the end", "POST /f HTTP/1.1\r\n\r\nxyz", 7, true, Status::Complete, false,
         "", std::string("POST /f HTTP/1.1\r\n\r\nxyz").size()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ParseResult result = parseRequest(row.input, row.ended, RequestLimits{}, row.letGo);
        EXPECT_EQ(result.status, row.status);
        // In every row, complete or not, bodyStart lies just past the blank line.
        EXPECT_EQ(result.bodyStart, row.input.find("\r\n\r\n") + 4);
        EXPECT_EQ(result.keepsBody, row.keeps);
        EXPECT_EQ(result.request.FormText, row.formText);
        EXPECT_EQ(result.consumed, row.consumed);
    }
    // Let-go bytes count against the bound as if they were there.
    RequestLimits small;
    small.maxBodySize = 8;
    // 3 bytes present plus 6 let go make 9, over the bound of 8, although the connection is still
    // open.
    EXPECT_EQ(parseRequest("POST /f HTTP/1.1\r\n\r\nxyz", false, small, 6).error, ParseError::BodyTooLarge);
}

TEST(UrlDecoding, Base64AndLookups) {
    EXPECT_EQ(base64Decode("YW5uOng6eQ=="), "ann:x:y");
    // Line breaks inside the Base64 text are skipped.
    EXPECT_EQ(base64Decode("YW5u\r\nOng="), "ann:x");
    EXPECT_EQ(base64Decode("+/+/"), "\xFB\xFF\xBF");
    EXPECT_EQ(base64Decode("\xFFQ-Q.==QQ"), "A") << "bytes outside the alphabet are skipped, \"=\" ends";
    // parameterValue matches the name without regard to case and returns the first match.
    EXPECT_EQ(parameterValue({"a=1", "User=ann", "user=bob"}, "USER"), "ann");
    // An escape cut short, whether "%4" or a trailing "%", is dropped.
    EXPECT_EQ(urlDecode("%4"), "");
    EXPECT_EQ(urlDecode("100%"), "100");
    EXPECT_EQ(urlDecode("a+b%2B"), "a+b+");
    EXPECT_EQ(urlDecode("%zz%41%00x%"), "Ax") << "broken and NUL sequences vanish whole";
    EXPECT_EQ(urlDecode("/photo.jpg"), "/photo.jpg");
}

TEST(UrlDecoding, EncodingTravelsAnyBytesAndComesBackWhole) {
    const std::pair<std::string, std::string> cases[] = {
        {"Last snapshot", "Last%20snapshot"},
        {"Derni\xE8re image", "Derni%E8re%20image"},                             // code page 1252
        {"\xCF\xEE\xF1\xEB\xE5\xE4\xED\xE8\xE9", "%CF%EE%F1%EB%E5%E4%ED%E8%E9"}, // 1251
        {"a-b.c_d~e", "a-b.c_d~e"},
        {"100%\r\n+;", "100%25%0D%0A%2B%3B"},
        {"", ""},
    };
    // urlEncode keeps letters, digits and "-._~" and writes every other byte as '%' with two
    // upper-case hex digits, space as %20. So urlDecode, which leaves '+' alone, gives the
    // original bytes back.
    for (const auto& [text, encoded] : cases) {
        EXPECT_EQ(urlEncode(text), encoded);
        EXPECT_EQ(urlDecode(encoded), text);
    }
}

} // namespace
} // namespace sentrovel
