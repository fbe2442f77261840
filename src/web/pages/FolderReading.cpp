/*
 * Reads a folder's entry names over a span of read positions, and tells where a large ext4 folder
 * can be split so two readers each list half. readFolderNames walks the directory stream from a
 * sought position; folderMiddle only checks the file system type and folder size before giving the
 * fixed split point.
 */
#include "FolderReading.h"

#include <dirent.h>
#include <linux/magic.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statfs.h>

namespace sentrovel {

bool readFolderNames(const std::filesystem::path& folder, ReadPosition from, ReadPosition to,
                     const std::function<bool(std::string_view)>& take) {
    // The stream is closed by closedir on every return, including when take stops the walk early.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir)
        return false;
    // Position 0 is the stream's start, so no seek is needed there.
    if (from != 0)
        seekdir(dir.get(), from);
    for (const dirent* entry = readdir(dir.get()); entry; entry = readdir(dir.get())) {
        // take sees each entry before the stop test, so the entry whose next position (d_off)
        // reaches `to` is still taken.
        if (!take(entry->d_name) || entry->d_off >= to)
            break;
    }
    return true;
}

std::optional<ReadPosition> folderMiddle(const std::filesystem::path& folder, std::uint64_t fromBytes) {
    struct statfs system {};
    struct stat status {};
    // Any failing statfs or stat call gives no split, the same as a non-ext4 or too small folder.
    if (statfs(folder.c_str(), &system) != 0 || system.f_type != EXT4_SUPER_MAGIC ||
        stat(folder.c_str(), &status) != 0 || std::uint64_t(status.st_size) < fromBytes)
        return std::nullopt;
    // A folder too small to be hashed has positions below its size: its second half is empty.
    return ReadPosition(1) << 62;
}

} // namespace sentrovel
