#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>

namespace sentrovel {

// A folder's entries are read in the order of their read positions (telldir's), each entry
// telling the position of the next.
using ReadPosition = long;
constexpr ReadPosition folderEnd = std::numeric_limits<ReadPosition>::max();

// Calls `take` with the name of every entry of `folder` from read position `from` on, up to the
// entry whose next position reaches `to`, or until `take` answers false. False when the folder
// cannot be opened (missing, or no right to read it).
bool readFolderNames(const std::filesystem::path& folder, ReadPosition from, ReadPosition to,
                     const std::function<bool(std::string_view)>& take);

// Where `folder` may be read in two halves at once, each from its own descriptor: on ext4 a
// hashed folder's read positions are its names' hashes, spread evenly below 2^63, so position
// 2^62 parts it in two of about the same size, and the kernel's work, most of a large listing's
// time, goes to two cores. None on other file systems, whose positions may mean anything, and for
// a folder whose own size (its entries' blocks) is below `fromBytes`.
std::optional<ReadPosition> folderMiddle(const std::filesystem::path& folder, std::uint64_t fromBytes);

} // namespace sentrovel
