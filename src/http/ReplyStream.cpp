/*
 * Builds reply bodies that are handed out in pieces, either from a shared open file or from a
 * string held in memory. OpenFile::take checks a descriptor with fstat and wraps it only if it is
 * a regular file. The factory functions return none when there is no usable file. Each body keeps
 * its own offset, so several FileBody objects can read one OpenFile without touching the
 * descriptor's file position.
 */
#include "ReplyStream.h"

#include <fcntl.h>
#include <unistd.h>

namespace sentrovel {

namespace {

class FileBody final : public ReplyStream {
public:
    explicit FileBody(std::shared_ptr<const OpenFile> file) : file_(std::move(file)) {}

    std::uint64_t size() const override { return static_cast<std::uint64_t>(file_->status().st_size); }
    int fileDescriptor() const override { return file_->descriptor(); }
    const struct stat* fileStatus() const override { return &file_->status(); }
    // pread reads at this body's own offset, so bodies that share the descriptor do not disturb
    // one another; a read error is reported as 0, the same as the end.
    std::size_t read(char* into, std::size_t capacity) override {
        const ssize_t got = ::pread(file_->descriptor(), into, capacity, static_cast<off_t>(offset_));
        if (got <= 0)
            return 0;
        offset_ += static_cast<std::uint64_t>(got);
        return static_cast<std::size_t>(got);
    }

private:
    std::shared_ptr<const OpenFile> file_;
    std::uint64_t offset_ = 0;
};

class TextBody final : public ReplyStream {
public:
    explicit TextBody(std::string text) : text_(std::move(text)) {}
    std::uint64_t size() const override { return text_.size(); }
    std::size_t read(char* into, std::size_t capacity) override {
        // offset_ never goes past the text's size, so copy returns 0 at the end instead of
        // throwing.
        const std::size_t n = text_.copy(into, capacity, offset_);
        offset_ += n;
        return n;
    }

private:
    std::string text_;
    std::size_t offset_ = 0;
};

} // namespace

std::shared_ptr<const OpenFile> OpenFile::take(int descriptor) {
    if (descriptor < 0)
        return nullptr;
    struct stat status {};
    // A descriptor that is not a regular file is closed here, so the caller never has to close it.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return nullptr;
    }
    return std::make_shared<const OpenFile>(descriptor, status);
}

OpenFile::~OpenFile() {
    ::close(descriptor_);
}

std::unique_ptr<ReplyStream> textBody(std::string text) {
    return std::make_unique<TextBody>(std::move(text));
}

std::unique_ptr<ReplyStream> openFileBody(const std::string& file) {
    // A FIFO would hold the request until someone writes into it.
    return fileBody(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
}

std::unique_ptr<ReplyStream> fileBody(int descriptor) {
    return fileBody(OpenFile::take(descriptor));
}

std::unique_ptr<ReplyStream> fileBody(std::shared_ptr<const OpenFile> file) {
    if (!file)
        return nullptr;
    return std::make_unique<FileBody>(std::move(file));
}

} // namespace sentrovel
