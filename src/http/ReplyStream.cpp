#include "ReplyStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sentrovel {

namespace {

class FileBody final : public ReplyStream {
public:
    FileBody(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}
    ~FileBody() override { ::close(descriptor_); }
    FileBody(const FileBody&) = delete;
    FileBody& operator=(const FileBody&) = delete;

    std::uint64_t size() const override { return size_; }
    int fileDescriptor() const override { return descriptor_; }
    std::size_t read(char* into, std::size_t capacity) override {
        const ssize_t got = ::read(descriptor_, into, capacity);
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }

private:
    int descriptor_;
    std::uint64_t size_;
};

class TextBody final : public ReplyStream {
public:
    explicit TextBody(std::string text) : text_(std::move(text)) {}
    std::uint64_t size() const override { return text_.size(); }
    std::size_t read(char* into, std::size_t capacity) override {
        const std::size_t n = text_.copy(into, capacity, offset_);
        offset_ += n;
        return n;
    }

private:
    std::string text_;
    std::size_t offset_ = 0;
};

} // namespace

std::unique_ptr<ReplyStream> textBody(std::string text) {
    return std::make_unique<TextBody>(std::move(text));
}

std::unique_ptr<ReplyStream> openFileBody(const std::string& file) {
    // A FIFO would hold the request until someone writes into it.
    return fileBody(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
}

std::unique_ptr<ReplyStream> fileBody(int descriptor) {
    if (descriptor < 0)
        return nullptr;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return nullptr;
    }
    return std::make_unique<FileBody>(descriptor, static_cast<std::uint64_t>(status.st_size));
}

} // namespace sentrovel
