/*
 * Turns an HTTP status code into its reason phrase by scanning a fixed table of code and text
 * pairs in order; the texts are string literals, so each returned view stays valid for the whole
 * program.
 */
#include "HttpStatus.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace sentrovel {

namespace {
// Browsers show some of these texts as they are, so they are kept word for word.
constexpr std::pair<int, std::string_view> statusTable[] = {
    {100, "Continue"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {301, "Moved Permanently"},
    {302, "Moved Temporarily"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method not allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity To Long"},
    {414, "Request-URI Too Long. 256 Chars max"},
    {415, "Unsupported Media Type"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway timeout"},
    {505, "HTTP version not supported"},
};
} // namespace

std::string_view statusText(int code) {
    // The projection compares the code with each pair's first member only, so statusText(404)
    // stops at the pair {404, "Not Found"}; when no pair matches, find returns the table's end
    // pointer.
    const auto* found = std::ranges::find(statusTable, code, &std::pair<int, std::string_view>::first);
    // Both branches give a view into a string literal, never into a temporary, so the caller may
    // keep the result.
    return found != std::end(statusTable) ? found->second : "Unknown Response Code";
}

} // namespace sentrovel
