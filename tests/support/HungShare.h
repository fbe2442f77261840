#pragma once

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace sentrovel::test {

// A folder that never answers, as a network share whose server hangs: whoever looks at a file
// in it (stat, open, read) waits until release(), and then gets an error. It is a FUSE mount
// that nobody serves, so it needs /dev/fuse and the right to mount (root); whyNot() says what
// was missing when it could not be made.
class HungShare {
public:
    explicit HungShare(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
        connection_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (connection_ < 0) {
            whyNot_ = std::string("/dev/fuse: ") + std::strerror(errno);
            return;
        }
        const std::string options =
            "fd=" + std::to_string(connection_) + ",rootmode=40000,user_id=0,group_id=0";
        if (::mount("sentrovel-hung", folder_.c_str(), "fuse.sentrovel-hung", MS_NOSUID | MS_NODEV,
                    options.c_str()) != 0) {
            whyNot_ = std::string("mount: ") + std::strerror(errno);
            release();
            return;
        }
        mounted_ = true;
    }
    ~HungShare() {
        release();
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    HungShare(const HungShare&) = delete;
    HungShare& operator=(const HungShare&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return whyNot_; }
    const std::filesystem::path& folder() const { return folder_; }

    // The share's server is gone: everyone waiting, and anyone who looks later, gets an error.
    void release() {
        if (connection_ >= 0)
            ::close(connection_);
        connection_ = -1;
    }

private:
    std::filesystem::path folder_;
    int connection_ = -1;
    bool mounted_ = false;
    std::string whyNot_;
};

} // namespace sentrovel::test
