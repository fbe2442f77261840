#include "FolderPath.h"

#include "ReplyStream.h"
#include "base/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sentrovel {

namespace {

// Others write these files: a FIFO must not hold the request, nor a terminal become ours.
constexpr int readFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

std::string procLink(int descriptor) {
    return "/proc/self/fd/" + std::to_string(descriptor);
}

bool liesBeneath(const std::string& file, const std::string& folder) {
    if (file.size() <= folder.size() || !file.starts_with(folder))
        return false;
    return folder.ends_with('/') || file[folder.size()] == '/';
}

// Follows every link as an ordinary open does, but without opening the file itself
// (a FIFO or a device is only looked at), then checks where it came out.
int openByHand(int folder, const std::string& name) {
    const FileDescriptor located(::openat(folder, name.c_str(), O_PATH | O_CLOEXEC));
    if (located.get() < 0)
        return -1;
    const std::string folderLocation = realLocation(folder);
    if (folderLocation.empty() || !liesBeneath(realLocation(located.get()), folderLocation))
        return -1;
    // The very file that was checked, whatever has been renamed since.
    return ::open(procLink(located.get()).c_str(), readFlags);
}

int openByKernel(int folder, const std::string& name) {
    open_how how{};
    how.flags = readFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long descriptor = ::syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how);
    if (descriptor >= 0)
        return int(descriptor);
    // Missing or filtered call; a step that left the folder (which an absolute link always
    // does, even one that ends inside); a rename racing the resolution.
    if (errno == ENOSYS || errno == EPERM || errno == EXDEV || errno == EAGAIN)
        return openByHand(folder, name);
    return -1;
}

} // namespace

bool staysInFolder(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos)
        return false;
    // Only ".." climbs.
    return !anyStep(name, [](std::string_view step) { return step == ".."; });
}

std::string realLocation(int descriptor) {
    std::string location(PATH_MAX, '\0');
    const ssize_t length = ::readlink(procLink(descriptor).c_str(), location.data(), location.size());
    if (length <= 0 || std::size_t(length) >= location.size())
        return {};
    location.resize(std::size_t(length));
    return location;
}

int openBeneath(const FolderFile& file, BeneathCheck check) {
    if (file.name.empty() || file.name.find('\0') != std::string::npos)
        return -1;
    const FileDescriptor folder(::open(file.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return -1;
    return check == BeneathCheck::Kernel ? openByKernel(folder.get(), file.name)
                                         : openByHand(folder.get(), file.name);
}

std::unique_ptr<ReplyStream> openServedFile(const FolderFile& file) {
    return fileBody(openBeneath(file));
}

} // namespace sentrovel
