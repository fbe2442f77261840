#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace sentrovel {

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
};

// A file opened for reading, without blocking; none when it cannot be opened or is
// not a regular file.
std::unique_ptr<ReplyStream> openFileBody(const std::string& file);
// The same for a file already open: takes the descriptor (-1 for none) and closes it
// at once unless it is a regular file.
std::unique_ptr<ReplyStream> fileBody(int descriptor);
// A text held in memory, a built page say.
std::unique_ptr<ReplyStream> textBody(std::string text);

} // namespace sentrovel
