#include "NoVideoPicture.h"

#include "base/RegularFile.h"

#include <algorithm>

namespace sentrovel {

namespace {

// A tag is letters, digits and hyphens ("pt-BR"); anything else never becomes part of a file name.
bool isPlainTag(std::string_view tag) {
    return !tag.empty() && tag.size() <= 35 && std::all_of(tag.begin(), tag.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

std::string readPicture(const std::filesystem::path& path) {
    RegularFile file = RegularFile::read(path);
    return file.status == RegularFile::Status::Read ? std::move(file.text) : std::string();
}

} // namespace

std::string noVideoPicture(const std::filesystem::path& htmlFolder, std::string_view languageTag) {
    if (isPlainTag(languageTag)) {
        std::string own = readPicture(htmlFolder / ("novideo-" + std::string(languageTag) + ".jpg"));
        if (!own.empty())
            return own;
    }
    return readPicture(htmlFolder / "novideo.jpg");
}

} // namespace sentrovel
