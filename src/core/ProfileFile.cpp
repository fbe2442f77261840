/*
 * Reads and edits INI files. A read loads the whole file into a ProfileText and answers from it.
 * An Edit records changes, and commit() applies them to a fresh read, then replaces the file
 * through a temporary file and a rename. A file that cannot be read reads as empty but is never
 * written over.
 */
#include "ProfileFile.h"

#include "RegularFile.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sentrovel {

namespace fs = std::filesystem;

ProfileWriteError::ProfileWriteError(const fs::path& path)
    : std::runtime_error("Unable to write to " + path.string()) {}

namespace {

void writeAtomically(const fs::path& path, const std::string& data) {
    // The temporary sits in the same folder, so rename() stays on one file system and swaps the
    // file in one step.
    const fs::path temporary = path.string() + ".tmp";
    struct stat existing {};
    // An existing file keeps its permission bits; a new one gets 0600, read and write for the
    // owner.
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0600;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        throw ProfileWriteError(path);
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        // A write interrupted by a signal is retried; a zero or failed write ends the loop with
        // the data incomplete.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    // fsync puts the new contents on disk before the rename makes them the file.
    const bool complete = written == data.size() && ::fsync(fd) == 0;
    ::close(fd);
    // On any failure the temporary is removed and the original file stays as it was.
    if (!complete || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw ProfileWriteError(path);
    }
}

} // namespace

std::string ProfileReading::readString(const std::string& section, const std::string& key,
                                       const std::string& fallback) const {
    // The fallback is cut to ProfileText::maxValueLength characters too.
    return text_.value(section, key).value_or(fallback.substr(0, ProfileText::maxValueLength));
}

long ProfileReading::readInteger(const std::string& section, const std::string& key, long fallback) const {
    // A missing key reads as an empty string, which parses to none and gives the fallback, as does
    // a value that is not a number.
    return ProfileFile::parseInteger(readString(section, key)).value_or(fallback);
}

bool ProfileReading::readFlag(const std::string& section, const std::string& key, bool fallback) const {
    // Any nonzero integer is true: "2" gives true, "x" gives the fallback.
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

ProfileFile::ProfileFile(fs::path path) : path_(std::move(path)) {}

ProfileReading ProfileFile::read() const {
    RegularFile file = RegularFile::read(path_);
    // Any status but Read gives an empty text, so every read returns its fallback.
    return ProfileReading(ProfileText(file.status == RegularFile::Status::Read ? std::move(file.text) : ""));
}

std::optional<long> ProfileFile::parseInteger(const std::string& raw) {
    const auto first = raw.find_first_not_of(" \t");
    const auto last = raw.find_last_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    const std::string text = raw.substr(first, last - first + 1);
    int base = 10;
    std::size_t start = 0;
    // Needs more than two characters, so "0x" alone stays base 10, parses "0" and fails on the
    // leftover "x".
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
    // Rejects an empty digit run ("+"), trailing characters ("12abc") and values beyond long; "
    // 0x1F " gives 31.
    if (error != std::errc() || stop != end || begin == end)
        return std::nullopt;
    return value;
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
    RegularFile file = RegularFile::read(path_);
    // Replacing a file whose lines could not be read would lose them.
    if (file.status == RegularFile::Status::Failed || file.status == RegularFile::Status::NotRegular)
        throw ProfileWriteError(path_);
    ProfileText text(std::move(file.text));
    // Changes apply in the order they were made, so an eraseSection after a write to the same
    // section also removes that write.
    for (const auto& change : changes_) {
        if (change.key)
            text.write(change.section, *change.key, change.value);
        else
            text.eraseSection(change.section);
    }
    writeAtomically(path_, text.text());
    // Cleared only after the file was replaced: when writeAtomically throws, the changes stay, and
    // a later commit() applies them to a fresh read.
    changes_.clear();
}

} // namespace sentrovel
