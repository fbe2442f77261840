#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace sentrovel {

// A file another program gives us (a message file, Monitor.ini, Engine.ini),
// read in one go. It is opened without blocking and read only when it is a
// regular file: a FIFO, a device or a folder under the expected name is never
// waited on or read.
struct RegularFile {
    enum class Status { Read, Missing, NotRegular, Failed };

    // Larger files are not read: none of ours comes near it.
    static constexpr std::size_t maxSize = 16 << 20;

    static RegularFile read(const std::filesystem::path& path);

    Status status = Status::Missing;
    std::string text;    // when Read
    std::string problem; // when NotRegular or Failed: why it was not read
};

} // namespace sentrovel
