#pragma once

#include "base/Clock.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace sentrovel {

inline constexpr const char* logFileName = "Log-Engine.txt";
inline constexpr const char* logNamePrefix = "Log-Engine";
// A file reaching 2097280 bytes (16385 blocks of 128 bytes) is rotated.
inline constexpr std::uintmax_t rotationBlockSize = 128;
inline constexpr std::uintmax_t rotationBlockLimit = 16384;

inline bool logFileIsFull(std::uintmax_t size, std::uintmax_t blockLimit = rotationBlockLimit) {
    return size / rotationBlockSize > blockLimit;
}

// "Log-Engine_yyyymmdd_hhnnss.txt" for a rotation at that time.
std::string rotatedLogName(WallTime time);

// Sum of the sizes of the files directly in the folder whose names begin with "Log-Engine".
std::uintmax_t logFilesSize(const std::filesystem::path& folder);

// MS-DOS packed local date and time: date in the high 16 bits, time in the low.
std::uint32_t dosPackedDateTime(std::filesystem::file_time_type time);

// The rotated copies ("Log-Engine_*", any case) in the order they are purged:
// by packed last-write time, then size, then name.
std::vector<std::filesystem::path> rotatedLogsOldestFirst(const std::filesystem::path& folder);

// Deletes rotated copies, oldest first, until the "Log-Engine" files together
// hold no more whole megabytes than the budget, or no copy is left. A copy
// that cannot be deleted is passed over, unreported.
void purgeOldestLog(const std::filesystem::path& folder, long maxSizeLogs);

} // namespace sentrovel
