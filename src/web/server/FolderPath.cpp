#include "FolderPath.h"

#include <filesystem>

namespace sentrovel {

bool staysInFolder(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos)
        return false;
    for (const auto& step : std::filesystem::path(name))
        if (step == "..")
            return false;
    return true;
}

} // namespace sentrovel
