#pragma once

#include "support/WaitFor.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace sentrovel::test {

// A named pipe where a file is expected: whoever opens it for reading with a plain
// open() is held there until release(), as by a file on a hung network share.
class BlockingFile {
public:
    explicit BlockingFile(std::filesystem::path path) : path_(std::move(path)) {
        std::filesystem::create_directories(path_.parent_path());
        ::mkfifo(path_.c_str(), 0600);
    }
    // Lets the reader go; false when none came within the limit.
    bool release(std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        return waitFor(
            [this] {
                // Without a reader a non-blocking open for writing fails: try until the reader is there.
                const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer < 0)
                    return false;
                ::close(writer);
                return true;
            },
            limit);
    }

private:
    std::filesystem::path path_;
};

} // namespace sentrovel::test
