#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sentrovel {

// Which version of a file a text was read from: a rewrite, a replacement under the same
// name or a change of its mode changes it (the change time moves with every one of them).
struct FileVersion {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t changedNs = 0;
    std::int64_t modifiedNs = 0;

    bool operator==(const FileVersion&) const = default;

    // The version of the regular file under that name (links followed); none when there is
    // none. Looks without opening: a FIFO under the name is not waited on.
    static std::optional<FileVersion> ofRegularFile(const std::filesystem::path& path);
};

// A file another program gives us (a message file, Monitor.ini, Engine.ini),
// read in one go. It is opened without blocking and read only when it is a
// regular file: a FIFO, a device or a folder under the expected name is never
// waited on or read.
struct RegularFile {
    enum class Status { Read, Missing, NotRegular, Failed };

    // Larger files are not read: none of ours comes near it.
    static constexpr std::size_t maxSize = 16 << 20;

    // Files larger than `limit` are not read (Failed).
    static RegularFile read(const std::filesystem::path& path, std::size_t limit = maxSize);

    Status status = Status::Missing;
    std::string text;    // when Read
    FileVersion version; // when Read: of the very file read
    std::string problem; // when NotRegular or Failed: why it was not read
};

// Writes all of `text` to an open file and flushes it to the disk; false when either fails
// (errno says why).
bool writeWholeAndSync(int descriptor, std::string_view text);

} // namespace sentrovel
