/*
 * The partial file sits in the target's own folder, so the rename stays on one file system and
 * replaces the old file in one step.
 */
#include "AtomicFile.h"

#include <fstream>
#include <stdexcept>

namespace sentrovel::sim {

void writeFileAtomically(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::create_directories(file.parent_path());
    const auto partial = file.parent_path() / ("." + file.filename().string() + ".part");
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        // The flush brings out a failed write before anything is renamed into place.
        if (!out.flush())
            throw std::runtime_error("cannot write " + partial.string());
    }
    std::filesystem::rename(partial, file);
}

} // namespace sentrovel::sim
