/*
 * Parses one HTTP request from the front of a buffer that may hold only part of it, answering
 * Incomplete until the head and body have arrived. readRequest splits the request line and answers
 * Ignored for methods other than GET, POST and HEAD. It then collects header lines up to the empty
 * line, and readKnownHeaders fills request fields from them. The body size comes from
 * Content-Length, or for a POST without one from the client closing its side. fillFromTarget then
 * derives the query, parameters, host and path. Each call rereads the input from the start, and
 * limits turn a line, head or body that is too large into Invalid with a ParseError.
 */
#include "RequestParser.h"

#include "UrlDecoding.h"
#include "base/TextRules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>
#include <utility>

namespace sentrovel {

namespace {

using Status = ParseResult::Status;

// Room for a browser's usual head, so the lines are rarely moved while it is read.
constexpr std::size_t typicalHeaderCount = 16;

// Records why the request failed and returns Invalid, so callers can write return failure(...).
Status failure(ParseResult& result, ParseError error) {
    result.error = error;
    return Status::Invalid;
}

// One line ending in LF at `position`; none while its end has not arrived.
struct LineScan {
    std::optional<std::string_view> line;
    std::size_t next = 0;
    bool tooLong = false;
};

// Strips a CR before the LF and also accepts a bare LF. The length is checked even before the LF
// arrives, so a client that never sends a newline is stopped once the unfinished line passes
// maxLength. For example, "GET / HTTP/1.1\r\nHost" scanned from 0 gives the line "GET / HTTP/1.1"
// with next 16.
LineScan scanLine(std::string_view input, std::size_t position, std::size_t maxLength) {
    LineScan scan;
    const std::size_t end = input.find('\n', position);
    if (end == std::string_view::npos) {
        scan.tooLong = input.size() - position > maxLength;
        return scan;
    }
    std::string_view line = input.substr(position, end - position);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    scan.tooLong = line.size() > maxLength;
    scan.line = line;
    scan.next = end + 1;
    return scan;
}

bool isHandledMethod(std::string_view method) {
    return method == "GET" || method == "POST" || method == "HEAD";
}

// The whole text must be a number: "12 ", "+5", "-5" and values that overflow all give -1, which
// is treated like a missing length.
long long contentLengthOf(std::string_view text) {
    long long length = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    return (error == std::errc() && end == text.data() + text.size() && length >= 0) ? length : -1;
}

// "http://host:80/path": the host and the path part; other targets have no host.
struct TargetParts {
    std::string_view host;
    std::string_view path;
};

TargetParts splitTarget(std::string_view target) {
    const std::size_t scheme = target.find("://");
    const bool absolute =
        !target.empty() && target[0] != '/' && scheme != std::string_view::npos &&
        std::all_of(target.begin(), target.begin() + scheme, [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        });
    if (!absolute)
        return {{}, target};
    const std::string_view rest = target.substr(scheme + 3);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        return {rest, "/"};
    return {rest.substr(0, slash), rest.substr(slash)};
}

// Adds the cookies of one Cookie header value: "name=value" pieces between semicolons.
void addCookies(std::string_view value, std::vector<Cookie>& cookies) {
    std::size_t start = 0;
    // The <= test also reads the piece after the last semicolon. Leading blanks are dropped and
    // pieces without '=' are skipped, so "a=1; b; c=2" gives a and c.
    while (start <= value.size()) {
        const std::size_t end = std::min(value.find(';', start), value.size());
        std::string_view piece = value.substr(start, end - start);
        while (!piece.empty() && piece.front() == ' ')
            piece.remove_prefix(1);
        const std::size_t equals = piece.find('=');
        if (equals != std::string_view::npos)
            cookies.push_back(
                {std::string(piece.substr(0, equals)), std::string(piece.substr(equals + 1)), {}});
        start = end + 1;
    }
}

// False for a scheme other than Basic, which drops the connection.
bool readAuthorization(HttpRequest& request, std::string_view value) {
    // An empty value counts as no authorization at all.
    if (value.empty())
        return true;
    request.AuthPresent = true;
    const std::size_t blank = value.find(' ');
    // Without a blank the whole value is the scheme, so a bare "Basic" gives an empty user; the
    // scheme is compared ignoring case.
    if (!equalsIgnoringCase(value.substr(0, blank), "Basic"))
        return false;
    const std::string credentials =
        blank == std::string_view::npos ? std::string() : base64Decode(value.substr(blank + 1));
    const std::size_t colon = credentials.find(':');
    // The password starts after the first colon, so "admin:pw:x" gives user admin and password
    // "pw:x"; without a colon everything is the user.
    request.AuthUser = credentials.substr(0, colon);
    request.AuthPassword = colon == std::string::npos ? std::string() : credentials.substr(colon + 1);
    return true;
}

// The headers the parser takes fields from.
enum class KnownHeader { Connection, ContentType, ContentLength, Host, Authorization, Cookie, Other };

KnownHeader knownHeaderOf(std::string_view name) {
    static constexpr std::pair<std::string_view, KnownHeader> names[] = {
        {"Connection", KnownHeader::Connection},        {"Content-Type", KnownHeader::ContentType},
        {"Content-Length", KnownHeader::ContentLength}, {"Host", KnownHeader::Host},
        {"Authorization", KnownHeader::Authorization},  {"Cookie", KnownHeader::Cookie},
    };
    for (const auto& [text, header] : names) {
        if (equalsIgnoringCase(name, text))
            return header;
    }
    return KnownHeader::Other;
}

// False for an authorization scheme other than Basic.
bool takeField(HttpRequest& request, KnownHeader header, std::string_view value) {
    switch (header) {
    case KnownHeader::Connection:
        request.Connection = value;
        break;
    case KnownHeader::ContentType:
        request.ContentType = value;
        break;
    case KnownHeader::ContentLength:
        request.ContentLength = contentLengthOf(value);
        break;
    case KnownHeader::Host:
        request.Host = value;
        break;
    case KnownHeader::Authorization:
        return readAuthorization(request, value);
    case KnownHeader::Cookie:
        addCookies(value, request.RequestCookies);
        break;
    case KnownHeader::Other:
        break;
    }
    return true;
}

// Fills the fields taken from headers in one pass over the lines: the first line of each
// name counts, every Cookie line adds its cookies. False for an authorization scheme other than Basic.
bool readKnownHeaders(HttpRequest& request) {
    // There is one slot for each header except Other. Cookie is never marked, so every Cookie line
    // adds its cookies.
    std::array<bool, static_cast<std::size_t>(KnownHeader::Other)> taken{};
    std::string joined;
    for (std::size_t index = 0; index < request.HeaderLines.size(); ++index) {
        const std::optional<std::string_view> name = request.nameAt(index);
        const KnownHeader header = name ? knownHeaderOf(*name) : KnownHeader::Other;
        if (header == KnownHeader::Other)
            continue;
        // exchange returns the slot's old value: the first line of a name sets it and goes on, and
        // any later line of that name finds it set and is skipped, including a second
        // Content-Length.
        if (header != KnownHeader::Cookie && std::exchange(taken[static_cast<std::size_t>(header)], true))
            continue;
        if (!takeField(request, header, request.valueAt(index, joined)))
            return false;
    }
    return true;
}

bool isFormEncoded(const HttpRequest& request) {
    return equalsIgnoringCase(request.ContentType, "application/x-www-form-urlencoded");
}

void fillFromTarget(HttpRequest& request, std::string_view target) {
    // With form "a=1" and query "b=2", ParamText becomes "a=1&b=2". Parameters are decoded from
    // that only for a form, otherwise from the query alone.
    const std::size_t question = target.find('?');
    const std::string_view beforeQuery = target.substr(0, question);
    if (question != std::string_view::npos)
        request.QueryText = std::string(target.substr(question + 1));
    if (!request.FormText.empty() && !request.QueryText.empty())
        request.ParamText = request.FormText + "&" + request.QueryText;
    else
        request.ParamText = request.FormText.empty() ? request.QueryText : request.FormText;
    request.Parameters = decodeParameters(isFormEncoded(request) ? request.ParamText : request.QueryText);
    const TargetParts parts = splitTarget(beforeQuery);
    // A Host header wins; the host of an absolute target is used only when that header is missing
    // or empty.
    if (request.Host.empty())
        request.Host = std::string(parts.host);
    // The path is decoded after the query is split off, so an encoded '?' stays in the path;
    // backslashes are replaced after decoding, so %5C also becomes '/'.
    request.Path = urlDecode(parts.path);
    std::replace(request.Path.begin(), request.Path.end(), '\\', '/');
}

// Reads the request at the front of `input` into `result`; what it holds counts only once Complete.
Status readRequest(std::string_view input, bool inputEnded, const RequestLimits& limits,
                   std::size_t bodyLetGo, ParseResult& result) {
    const LineScan first = scanLine(input, 0, limits.maxLineLength);
    if (first.tooLong)
        return failure(result, ParseError::LineTooLong);
    if (!first.line)
        return Status::Incomplete;
    const std::string_view line = *first.line;
    // The protocol follows the last blank and the method precedes the first, so the target between
    // them may hold blanks. "GET /a b HTTP/1.1" gives target "/a b", and "GET HTTP/1.1" gives an
    // empty target.
    const std::size_t lastBlank = line.rfind(' ');
    if (lastBlank == std::string_view::npos)
        return failure(result, ParseError::NoBlankInCommand);
    const std::string_view command = line.substr(0, lastBlank);
    const std::size_t firstBlank = command.find(' ');
    HttpRequest& request = result.request;
    // The method is upper-cased first, so "get" is handled like "GET".
    request.Method = upperCased(command.substr(0, firstBlank));
    if (!isHandledMethod(request.Method)) {
        // Only the request line is consumed; any header lines that followed it stay at the front
        // of the input.
        result.consumed = first.next;
        return Status::Ignored;
    }
    const std::string_view target =
        firstBlank == std::string_view::npos ? std::string_view() : command.substr(firstBlank + 1);
    request.RequestLine = std::string(line);
    request.ProtocolVersion = std::string(line.substr(lastBlank + 1));

    std::size_t position = first.next;
    request.HeaderLines.reserve(typicalHeaderCount);
    while (true) {
        const LineScan header = scanLine(input, position, limits.maxLineLength);
        if (header.tooLong)
            return failure(result, ParseError::LineTooLong);
        // The start of the next line is checked after each scan, so a head can pass maxHeadSize by
        // at most the one line that crossed it.
        if (position > limits.maxHeadSize)
            return failure(result, ParseError::HeadTooLarge);
        if (!header.line)
            return Status::Incomplete;
        position = header.next;
        if (header.line->empty())
            break;
        request.HeaderLines.emplace_back(*header.line);
    }
    if (!readKnownHeaders(request))
        return failure(result, ParseError::UnsupportedAuthorization);

    result.bodyStart = position;
    result.keepsBody = isFormEncoded(request);
    // Body bytes dropped earlier count as arrived. With Content-Length 100000, bodyLetGo 60000 and
    // 40000 bytes after the head, the request is Complete and 40000 more bytes are consumed.
    const std::size_t available = input.size() - position + bodyLetGo;
    std::size_t bodySize = 0;
    // A length of 0, or a missing length outside POST, means an empty body. A POST without a valid
    // length runs until the input ends, and is limited by maxBodySize even before that.
    if (request.ContentLength > 0) {
        if (static_cast<unsigned long long>(request.ContentLength) > limits.maxBodySize)
            return failure(result, ParseError::BodyTooLarge);
        bodySize = static_cast<std::size_t>(request.ContentLength);
        if (available < bodySize)
            return Status::Incomplete;
    } else if (request.Method == "POST" && request.ContentLength < 0) {
        if (available > limits.maxBodySize)
            return failure(result, ParseError::BodyTooLarge);
        if (!inputEnded)
            return Status::Incomplete;
        bodySize = available;
    }
    const std::size_t bodyInInput = bodySize - std::min(bodySize, bodyLetGo);
    if (result.keepsBody)
        request.FormText = std::string(input.substr(position, bodyInInput));
    // This runs after FormText is set, because ParamText is built from it.
    fillFromTarget(request, target);
    result.consumed = position + bodyInInput;
    return Status::Complete;
}

} // namespace

std::string_view to_string(ParseError error) {
    switch (error) {
    case ParseError::None:
        return "No error.";
    case ParseError::NoBlankInCommand:
        return "Error in parsing command.";
    case ParseError::LineTooLong:
        return "Max line length exceeded.";
    case ParseError::HeadTooLarge:
        return "Request head too large.";
    case ParseError::BodyTooLarge:
        return "Request body too large.";
    case ParseError::UnsupportedAuthorization:
        return "Unsupported authorization scheme.";
    }
    // Reached only for a value outside the enumerators.
    return "Unknown error.";
}

ParseResult parseRequest(std::string_view input, bool inputEnded, const RequestLimits& limits,
                         std::size_t bodyLetGo) {
    ParseResult result; // filled in place: a request is too large to move for nothing
    result.status = readRequest(input, inputEnded, limits, bodyLetGo, result);
    return result;
}

} // namespace sentrovel
