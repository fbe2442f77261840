#pragma once

#include <filesystem>
#include <string_view>

namespace sentrovel::sim {

// Writes bytes under a hidden temporary name beside the file, then renames it
// into place, so a reader sees the old file or the new one, never half of one.
// Throws std::runtime_error when the folder cannot be written.
void writeFileAtomically(const std::filesystem::path& file, std::string_view bytes);

} // namespace sentrovel::sim
