/*
 * Names rotated log copies, totals the size of the "Log-Engine" files in a folder, and deletes
 * rotated copies, oldest first, while that total is over the budget in whole megabytes. The
 * current "Log-Engine.txt" counts toward the total but is never among the copies deleted.
 */
#include "LogRotation.h"

#include "base/DateTimeText.h"

#include <QString>
#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

namespace sentrovel {

namespace fs = std::filesystem;

namespace {

// The budget counts names that begin with the prefix in its exact case: the purge must subtract
// just those, or a deleted copy that was never counted would end it still over budget.
bool countsTowardBudget(const std::string& name) {
    return name.starts_with(logNamePrefix);
}

constexpr std::uintmax_t megabyte = 1048576;

bool isRotatedCopy(const std::string& name) {
    // The pattern "Log-Engine_*.*" is matched without regard to case, as the file system there did.
    const std::string prefix = std::string(logNamePrefix) + "_";
    return name.size() >= prefix.size() &&
           QString::fromStdString(name.substr(0, prefix.size()))
                   .compare(QString::fromLatin1(prefix.c_str()), Qt::CaseInsensitive) == 0;
}

struct RotatedCopy {
    std::string sortKey;
    fs::path path;
    std::uintmax_t counted; // its size in the budget's total
    bool operator<(const RotatedCopy& other) const { return sortKey < other.sortKey; }
};

// Fixed-width time and size fields, so sorting the texts orders by time, size, then name.
std::vector<RotatedCopy> rotatedCopiesOldestFirst(const fs::path& folder) {
    std::vector<RotatedCopy> copies;
    std::error_code error;
    // An unreadable folder leaves the list empty: the error is kept, not thrown.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        std::error_code entryError;
        // An entry that is not a regular file, or whose size or time cannot be read, is left out
        // and so is never purged.
        if (!isRotatedCopy(name) || !entry.is_regular_file(entryError))
            continue;
        const auto size = entry.file_size(entryError);
        const auto written = entry.last_write_time(entryError);
        if (entryError)
            continue;
        char fields[32];
        // Eight hex digits of packed time and a size padded to nine digits make the text order
        // follow time first, then size.
        std::snprintf(fields, sizeof fields, "%.8x %9ju ", dosPackedDateTime(written), size);
        // The key is lower-cased, so names that differ only in case sort together; a copy whose
        // name lacks the exact-case prefix counts 0 toward the budget.
        copies.push_back({QString::fromStdString(fields + name).toLower().toStdString(), entry.path(),
                          countsTowardBudget(name) ? size : 0});
    }
    std::sort(copies.begin(), copies.end());
    return copies;
}

} // namespace

std::string rotatedLogName(WallTime time) {
    return std::string(logNamePrefix) + "_" + fileStampText(time) + ".txt";
}

std::uintmax_t logFilesSize(const fs::path& folder) {
    std::uintmax_t total = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::error_code sizeError;
        if (countsTowardBudget(entry.path().filename().string()) && entry.is_regular_file(sizeError)) {
            const auto size = entry.file_size(sizeError);
            if (!sizeError)
                total += size;
        }
    }
    return total;
}

std::uint32_t dosPackedDateTime(fs::file_time_type time) {
    const auto wall = std::chrono::file_clock::to_sys(time);
    const std::tm t = localFields(std::chrono::time_point_cast<std::chrono::system_clock::duration>(wall));
    // Years before 1980 or after 2107 are clamped to fit the 7-bit year field.
    const int yearsSince1980 = std::clamp(t.tm_year + 1900 - 1980, 0, 127);
    const std::uint32_t date = (yearsSince1980 << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday;
    // Seconds are halved and rounded down: 2:03:05 packs as (2 << 11) | (3 << 5) | 2 = 4194.
    const std::uint32_t clock = (t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2);
    return (date << 16) | clock;
}

std::vector<fs::path> rotatedLogsOldestFirst(const fs::path& folder) {
    std::vector<fs::path> paths;
    for (const RotatedCopy& copy : rotatedCopiesOldestFirst(folder))
        paths.push_back(copy.path);
    return paths;
}

void purgeOldestLog(const fs::path& folder, long maxSizeLogs) {
    // A negative budget counts as 0.
    const std::uintmax_t budget = static_cast<std::uintmax_t>(std::max(0L, maxSizeLogs));
    std::uintmax_t total = logFilesSize(folder);
    // Whole megabytes are compared: with a budget of 100, a total of 100.9 MB gives 100, and
    // nothing is deleted.
    if (total / megabyte <= budget)
        return;
    for (const RotatedCopy& copy : rotatedCopiesOldestFirst(folder)) {
        std::error_code error;
        if (fs::remove(copy.path, error))
            total -= std::min(total, copy.counted);
        if (total / megabyte <= budget)
            return;
    }
}

} // namespace sentrovel
