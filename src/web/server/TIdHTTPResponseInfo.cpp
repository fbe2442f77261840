/*
 * Sets the status code with its standard text; a 404 also closes the connection after the reply.
 */
#include "TIdHTTPResponseInfo.h"

#include "HttpStatus.h"

namespace sentrovel {

void TIdHTTPResponseInfo::setStatusCode(int code) {
    statusCode_ = code;
    StatusText = std::string(statusText(code));
    if (code == 404)
        CloseAfterReply = true;
}

} // namespace sentrovel
