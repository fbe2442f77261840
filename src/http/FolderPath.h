#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace sentrovel {

class ReplyStream;

// Whether a file name taken from a request stays inside the folder it is joined
// to: not empty, not absolute (which would replace the folder), no ".." step
// and no NUL character.
bool staysInFolder(std::string_view name);

// Whether `test` answers true for any step of a relative path: the texts between its slashes, the
// way the file system reads them (an empty one between two slashes or after the last).
template <class StepTest> bool anyStep(std::string_view path, StepTest test) {
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (test(path.substr(start, end - start)))
            return true;
        start = end + 1;
    }
    return false;
}

// Where an open file really is, every link resolved; empty when that cannot be told.
std::string realLocation(int descriptor);

// A file named by a request, and the folder it has to lie beneath.
struct FolderFile {
    std::filesystem::path folder;
    std::string name;
};

// How a file is found to lie beneath its folder: by the kernel while it resolves
// the name (openat2), or by looking where the opened file really is.
enum class BeneathCheck { Kernel, ByHand };

// Opens the file for reading without blocking, only when its real location, every
// link resolved, lies beneath the folder's real location: a folder that is itself
// a link is followed, links that lead out of it are not. The kernel's check falls
// back to the one by hand where openat2 is missing or refuses a link it cannot
// follow beneath (an absolute one, say) whose end may still lie inside.
// Returns the descriptor, which the caller closes, or -1.
int openBeneath(const FolderFile& file, BeneathCheck check = BeneathCheck::Kernel);

// The file as a reply body: none when it cannot be opened beneath its folder or is
// not a regular file (a FIFO, a device or a folder counts as not there).
std::unique_ptr<ReplyStream> openServedFile(const FolderFile& file);

} // namespace sentrovel
