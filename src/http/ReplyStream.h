#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace sentrovel {

// A regular file open for reading, with what fstat told of it when it was opened; closed with its
// last holder. Replies read it by position, so any number of them may share it.
class OpenFile {
public:
    // Takes the descriptor (-1 for none); none, the descriptor closed, unless it is a regular file.
    static std::shared_ptr<const OpenFile> take(int descriptor);
    OpenFile(int descriptor, const struct stat& status) : descriptor_(descriptor), status_(status) {}
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int descriptor() const { return descriptor_; }
    const struct stat& status() const { return status_; }

private:
    int descriptor_;
    struct stat status_;
};

// A reply body sent from its beginning in pieces, so large files are never copied whole.
class ReplyStream {
public:
    virtual ~ReplyStream() = default;
    virtual std::uint64_t size() const = 0;
    // Up to `capacity` further bytes; 0 at the end.
    virtual std::size_t read(char* into, std::size_t capacity) = 0;
    // The open file behind the stream, which a socket can send without copying it
    // through this process; -1 when there is none.
    virtual int fileDescriptor() const { return -1; }
    // What fstat told of that file when it was opened; none without a file.
    virtual const struct stat* fileStatus() const { return nullptr; }
};

// A file opened for reading, without blocking; none when it cannot be opened or is
// not a regular file.
std::unique_ptr<ReplyStream> openFileBody(const std::string& file);
// The same for a file already open: takes the descriptor (-1 for none) and closes it
// at once unless it is a regular file.
std::unique_ptr<ReplyStream> fileBody(int descriptor);
// An open file, which other replies may be sending too; none for none.
std::unique_ptr<ReplyStream> fileBody(std::shared_ptr<const OpenFile> file);
// A text held in memory, a built page say.
std::unique_ptr<ReplyStream> textBody(std::string text);

} // namespace sentrovel
