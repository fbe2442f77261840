#include "ProfileFile.h"

#include <SimpleIni.h>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace sentrovel {

namespace fs = std::filesystem;

ProfileWriteError::ProfileWriteError(const fs::path& path)
    : std::runtime_error("Unable to write to " + path.string()) {}

namespace {

// Case-insensitive names, one value per key (the first one read wins), no
// multi-line values: the profile-file conventions.
class Ini {
public:
    Ini() : ini_(/*isUtf8=*/false, /*multiKey=*/false, /*multiLine=*/false) { ini_.SetSpaces(false); }

    void load(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return; // a missing file reads as empty
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        keepFirstOfDuplicates(data);
    }

    CSimpleIniA& get() { return ini_; }
    const CSimpleIniA& get() const { return ini_; }

private:
    void keepFirstOfDuplicates(const std::string& data) {
        // SimpleIni would let a later duplicate replace the first; profile files read the first.
        CSimpleIniA all(false, true, false);
        all.LoadData(data);
        CSimpleIniA::TNamesDepend sections;
        all.GetAllSections(sections);
        sections.sort(CSimpleIniA::Entry::LoadOrder());
        for (const auto& section : sections) {
            ini_.SetValue(section.pItem, nullptr, nullptr);
            CSimpleIniA::TNamesDepend keys;
            all.GetAllKeys(section.pItem, keys);
            keys.sort(CSimpleIniA::Entry::LoadOrder());
            for (const auto& key : keys) {
                if (ini_.GetValue(section.pItem, key.pItem) == nullptr)
                    ini_.SetValue(section.pItem, key.pItem, all.GetValue(section.pItem, key.pItem));
            }
        }
    }

    CSimpleIniA ini_;
};

void writeAtomically(const fs::path& path, const std::string& data) {
    const fs::path temporary = path.string() + ".tmp";
    struct stat existing {};
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0600;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        throw ProfileWriteError(path);
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    const bool complete = written == data.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!complete || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw ProfileWriteError(path);
    }
}

} // namespace

ProfileFile::ProfileFile(fs::path path) : path_(std::move(path)) {}

std::string ProfileFile::readString(const std::string& section, const std::string& key,
                                    const std::string& fallback) const {
    Ini ini;
    ini.load(path_);
    const char* value = ini.get().GetValue(section.c_str(), key.c_str(), nullptr);
    if (value == nullptr)
        return fallback.substr(0, maxValueLength);
    return std::string(value).substr(0, maxValueLength);
}

std::optional<long> ProfileFile::parseInteger(const std::string& raw) {
    const auto first = raw.find_first_not_of(" \t");
    const auto last = raw.find_last_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    const std::string text = raw.substr(first, last - first + 1);
    int base = 10;
    std::size_t start = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        start = 2;
    } else if (text[0] == '+') {
        start = 1;
    }
    long value = 0;
    const char* begin = text.data() + start;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(begin, end, value, base);
    if (error != std::errc() || stop != end || begin == end)
        return std::nullopt;
    return value;
}

long ProfileFile::readInteger(const std::string& section, const std::string& key, long fallback) const {
    return parseInteger(readString(section, key)).value_or(fallback);
}

bool ProfileFile::readFlag(const std::string& section, const std::string& key, bool fallback) const {
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

std::vector<ProfileEntry> ProfileFile::readSection(const std::string& section) const {
    Ini ini;
    ini.load(path_);
    CSimpleIniA::TNamesDepend keys;
    ini.get().GetAllKeys(section.c_str(), keys);
    keys.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<ProfileEntry> entries;
    for (const auto& key : keys) {
        std::string value = ini.get().GetValue(section.c_str(), key.pItem, "");
        entries.push_back({key.pItem, value.substr(0, maxValueLength)});
    }
    return entries;
}

bool ProfileFile::hasKeys(const std::string& section) const {
    Ini ini;
    ini.load(path_);
    return ini.get().GetSectionSize(section.c_str()) > 0;
}

ProfileFile::Edit& ProfileFile::Edit::writeString(const std::string& section, const std::string& key,
                                                  const std::string& value) {
    changes_.push_back({section, key, value});
    return *this;
}

ProfileFile::Edit& ProfileFile::Edit::writeInteger(const std::string& section, const std::string& key,
                                                   long value) {
    return writeString(section, key, std::to_string(value));
}

ProfileFile::Edit& ProfileFile::Edit::writeFlag(const std::string& section, const std::string& key,
                                                bool value) {
    return writeString(section, key, value ? "1" : "0");
}

ProfileFile::Edit& ProfileFile::Edit::eraseSection(const std::string& section) {
    changes_.push_back({section, std::nullopt, {}});
    return *this;
}

void ProfileFile::Edit::commit() {
    Ini ini;
    ini.load(file_.path());
    for (const auto& change : changes_) {
        if (change.key)
            ini.get().SetValue(change.section.c_str(), change.key->c_str(), change.value.c_str());
        else
            ini.get().Delete(change.section.c_str(), nullptr);
    }
    std::string data;
    if (ini.get().Save(data) < 0)
        throw ProfileWriteError(file_.path());
    writeAtomically(file_.path(), data);
    changes_.clear();
}

} // namespace sentrovel
