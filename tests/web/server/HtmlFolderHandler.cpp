/*
 * Maps a GET path onto a file under folder_ and streams it back, answering 404 when the path
 * leaves the folder or no file opens.
 */
#include "HtmlFolderHandler.h"

#include "http/ContentType.h"
#include "http/FolderPath.h"
#include "http/HttpRequest.h"
#include "http/HttpResponse.h"
#include "http/ReplyStream.h"

#include <string_view>
#include <utility>

namespace sentrovel {

void HtmlFolderHandler::handleGet(HttpRequest& request, HttpResponse& response) {
    const std::string path = request.Path == "/" ? "/index.html" : request.Path;
    // The leading slash is dropped before the check and the join, because joining an absolute path
    // would replace folder_.
    if (!path.starts_with('/') || !staysInFolder(path.substr(1))) {
        response.setStatusCode(404);
        return;
    }
    const std::filesystem::path file = folder_ / path.substr(1);
    // A null stream means the file did not open.
    response.BodyStream = openFileBody(file);
    if (!response.BodyStream) {
        response.setStatusCode(404);
        return;
    }
    response.ContentType = std::string(contentTypeOf(file.native()));
}

} // namespace sentrovel
