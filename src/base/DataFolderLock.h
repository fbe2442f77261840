#pragma once

#include "FileDescriptor.h"

#include <filesystem>
#include <stdexcept>

namespace sentrovel {

// An flock() on the data folder itself, held until the process ends. The
// per-name lock of InstanceGuard lives in one user's runtime folder; this one
// also keeps a service and a desktop copy of another user, or one with another
// runtime folder, from running on the same data folder.
class DataFolderLock {
public:
    // Another process holds the folder.
    class Busy : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Creates the folder when missing (a first start), then locks it. Throws Busy when another
    // process holds it, std::runtime_error when it cannot be created or opened.
    static DataFolderLock acquire(const std::filesystem::path& folder);

private:
    explicit DataFolderLock(FileDescriptor lock) : lock_(std::move(lock)) {}
    FileDescriptor lock_;
};

} // namespace sentrovel
