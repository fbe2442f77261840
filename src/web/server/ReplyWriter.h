#pragma once

#include "ByteStream.h"
#include "TIdHTTPResponseInfo.h"

#include <string>

namespace sentrovel {

enum class BodyMode { Send, HeadOnly };

// Turns a realm into the 401 challenge and fills an unknown Content-Length.
void completeReply(TIdHTTPResponseInfo& response);
// Status line, headers in their fixed order, Set-Cookie lines and the empty line.
std::string replyHead(const TIdHTTPResponseInfo& response);
// Writes the head, then the body (streams in pieces of at most 32768 bytes);
// false when the connection is to end (a failed write, or a stream shorter than it claimed).
bool writeReply(ByteStream& stream, TIdHTTPResponseInfo& response, BodyMode mode);

} // namespace sentrovel
