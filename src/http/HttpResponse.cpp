/*
 * Sets a reply's status code and its text; 404 also forces closing the connection.
 */
#include "HttpResponse.h"

#include "HttpStatus.h"

namespace sentrovel {

void HttpResponse::setStatusCode(int code) {
    statusCode_ = code;
    StatusText = std::string(statusText(code));
    if (code == 404)
        CloseAfterReply = true;
}

} // namespace sentrovel
