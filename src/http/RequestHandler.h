#pragma once

namespace sentrovel {

class HttpRequest;
class HttpResponse;

// What the server calls for every GET, POST or HEAD request (the server's
// OnCommandGet). It runs on one of the server's worker threads, several at once
// for different connections, one after the other for the requests of one
// connection. A handler that waits (on the main thread, say) holds its worker
// meanwhile; the pool adds workers for that, up to its ceiling.
//
// The handler reads the request and leaves its reply in the response:
// setStatusCode(), BodyText or BodyStream, optionally ContentType, or
// BasicRealm alone for a Basic challenge (the server then writes the 401 and
// its body). It never writes to the connection: the server writes the reply
// after it returns. An exception that escapes becomes a 500 reply whose body
// is the exception's message; what the handler set besides stays.
//
// request.Session is the session one of the request's session cookies names,
// whatever address it comes from, or none (looked up once, before the call); the server's startSession /
// findSession / endSession (see HttpServer) and the session's values (see WebSession) are safe to use
// from here. Anything shown on the main window goes through the server's MainWindowRequestChannel.
class RequestHandler {
public:
    virtual ~RequestHandler() = default;
    virtual void handleGet(HttpRequest& request, HttpResponse& response) = 0;
};

} // namespace sentrovel
