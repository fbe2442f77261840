#pragma once

#include "FileDescriptor.h"

#include <filesystem>
#include <optional>
#include <string>

namespace sentrovel {

// The application title as the single-instance lock names it: the executable's
// name up to its first dot, first character kept, the rest in lower case.
std::string applicationTitle(const std::filesystem::path& executable);

struct InstanceLockAttempt;

// A lock named "PREVINST:" + title, held until the process ends (the kernel
// releases it even when the process dies). A second copy does not get it.
class InstanceGuard {
public:
    static InstanceLockAttempt acquire(const std::string& title);
    // The lock file: in $XDG_RUNTIME_DIR, the user's own folder; else in the
    // temporary folder, which all users share, under a name with the user's id.
    static std::filesystem::path lockFile(const std::string& title);

private:
    explicit InstanceGuard(FileDescriptor lock) : lock_(std::move(lock)) {}
    FileDescriptor lock_;
};

// What came of an attempt to take the lock: the guard, or another copy holds
// it, or the lock file could not be made or locked (the problem says why).
struct InstanceLockAttempt {
    std::optional<InstanceGuard> guard;
    bool heldByAnother = false;
    std::string problem;
};

} // namespace sentrovel
