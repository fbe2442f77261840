/*
 * Names and takes the single-instance lock. applicationTitle shapes the executable's name into a
 * title, and lockFile places a lock file for that title. acquire opens that file and tries a
 * non-blocking exclusive flock. The open descriptor moves into the guard, so the lock lasts as
 * long as the guard does.
 */
#include "InstanceGuard.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sentrovel {

namespace fs = std::filesystem;

std::string applicationTitle(const fs::path& executable) {
    std::string name = executable.filename().string();
    name = name.substr(0, name.find('.'));
    // Starts at 1 so the first character keeps its case: "MyApp.bin" becomes "Myapp".
    for (std::size_t i = 1; i < name.size(); ++i)
        name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    return name.substr(0, 512);
}

fs::path InstanceGuard::lockFile(const std::string& title) {
    const std::string name = "PREVINST:" + title;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0')
        return fs::path(runtime) / (name + ".lock");
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    // Without XDG_RUNTIME_DIR the folder is shared, so the user id keeps users' locks apart; if
    // temp_directory_path fails, /tmp is used.
    return (error ? fs::path("/tmp") : temporary) / (name + "." + std::to_string(::getuid()) + ".lock");
}

InstanceLockAttempt InstanceGuard::acquire(const std::string& title) {
    const fs::path lock = lockFile(title);
    // Not through a link: in a shared folder another user could point one anywhere.
    FileDescriptor fd(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) {
        const int error = errno;
        return {std::nullopt, false,
                "Cannot create the lock file \"" + lock.string() + "\": " + std::strerror(error)};
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        // EWOULDBLOCK means another holder rather than an error, so problem stays empty.
        if (error == EWOULDBLOCK)
            return {std::nullopt, true, {}};
        return {std::nullopt, false, "Cannot lock \"" + lock.string() + "\": " + std::strerror(error)};
    }
    return {InstanceGuard(std::move(fd)), false, {}};
}

} // namespace sentrovel
