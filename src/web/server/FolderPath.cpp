/*
 * Checks that file names from requests stay inside a folder, and joins them to it as plain
 * strings.
 */
#include "FolderPath.h"

#include <algorithm>

namespace sentrovel {

bool staysInFolder(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos)
        return false;
    // The steps between slashes, the way the file system reads them: only ".." climbs.
    std::size_t start = 0;
    // Using <= visits the empty step after a trailing slash; "a/..": step "a" (0..1), then ".."
    // (2..4), which is refused.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        // Only an exact ".." step counts: "...", "..x" and "." pass.
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::string joinedPath(const std::string& folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    // An empty folder leaves the name unchanged, a relative path.
    if (!folder.empty() && folder.back() != '/')
        path += '/';
    path.append(name);
    return path;
}

} // namespace sentrovel
