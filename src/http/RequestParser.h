#pragma once

#include "HttpRequest.h"
#include "base/SettingsKeys.h"

#include <cstddef>
#include <string_view>

namespace sentrovel {

struct RequestLimits {
    std::size_t maxLineLength = 16384;
    std::size_t maxHeadSize = 256 * 1024;
    std::size_t maxBodySize = keys::MaxBodySize.fallback;
};

// Why a connection is dropped without a reply.
enum class ParseError {
    None,
    NoBlankInCommand,
    LineTooLong,
    HeadTooLarge,
    BodyTooLarge,
    UnsupportedAuthorization,
};
std::string_view to_string(ParseError error);

struct ParseResult {
    enum class Status {
        Incomplete, // more bytes are needed
        Invalid,    // the connection is to be dropped
        Ignored,    // a line of another method, consumed without a reply
        Complete,   // `request` holds one request of `consumed` bytes
    };
    Status status = Status::Incomplete;
    ParseError error = ParseError::None;
    std::size_t consumed = 0;
    // Once the head is whole: where the body begins in `input`, and whether the body is kept
    // (only a form's body, whose fields are parameters: nothing takes any other body).
    std::size_t bodyStart = 0;
    bool keepsBody = false;
    HttpRequest request; // only a Complete result's request is whole
};

// Parses the request at the front of `input`. `inputEnded`: the client has
// closed its sending side, which completes a POST body sent without a length.
// `bodyLetGo`: bytes of a body not kept that arrived earlier and were dropped from `input`.
ParseResult parseRequest(std::string_view input, bool inputEnded, const RequestLimits& limits,
                         std::size_t bodyLetGo = 0);

} // namespace sentrovel
