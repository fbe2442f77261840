#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace sentrovel {

// The application title as the single-instance lock names it: the executable's
// name up to its first dot, first character kept, the rest in lower case.
std::string applicationTitle(const std::filesystem::path& executable);

// A lock named "PREVINST:" + title, held until the process ends (the kernel
// releases it even when the process dies). A second copy does not get it.
class InstanceGuard {
public:
    static std::optional<InstanceGuard> acquire(const std::string& title);
    // Where the lock files live: $XDG_RUNTIME_DIR, else the temporary folder.
    static std::filesystem::path lockFolder();

    InstanceGuard(InstanceGuard&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    InstanceGuard& operator=(InstanceGuard&&) = delete;
    ~InstanceGuard();

private:
    explicit InstanceGuard(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace sentrovel
