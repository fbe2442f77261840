#pragma once

#include "http/RequestHandler.h"

#include <filesystem>

namespace sentrovel {

// Serves the files of one folder as they are: a plain handler that lets the
// server tests exercise file replies without the site's logins. "/" is "/index.html"; a path that climbs out
// of the folder, or names no file, gets a 404.
class HtmlFolderHandler final : public RequestHandler {
public:
    explicit HtmlFolderHandler(std::filesystem::path folder) : folder_(std::move(folder)) {}

    void handleGet(HttpRequest& request, HttpResponse& response) override;

private:
    std::filesystem::path folder_;
};

} // namespace sentrovel
