/*
 * Reads and writes a sectioned key-value profile file. read loads the file through RegularFile
 * into a ProfileText and answers lookups with fallbacks. An Edit records writes and section
 * replacements in call order. commit reads the file again, applies the changes in that order, and
 * writes the result through a temporary file renamed over the link's target. A failed write throws
 * ProfileWriteError naming the path.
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
    : std::runtime_error("Unable to write to " + path.string()), path_(path) {}

namespace {

// The file a link names, through every link on the way: the rename must replace that file, not
// the link, or the link would become a file of its own and its target would never see the write.
fs::path linkTarget(const fs::path& path) {
    fs::path target = path;
    for (int hops = 0; hops < 40; ++hops) { // as many as the kernel follows
        std::error_code error;
        if (!fs::is_symlink(target, error))
            return target;
        const fs::path next = fs::read_symlink(target, error);
        if (error)
            throw ProfileWriteError(path);
        // A relative link is resolved from the link's own folder: "conf/a" pointing to "b" gives
        // "conf/b".
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    throw ProfileWriteError(path);
}

void writeAtomically(const fs::path& file, const std::string& data) {
    const fs::path target = linkTarget(file);
    // The temporary sits beside the target, so rename stays on one file system and replaces the
    // file in one step.
    const fs::path temporary = target.string() + ".tmp";
    struct stat existing {};
    // The new file keeps the old file's permission bits; a first write gets 0600.
    const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0600;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        throw ProfileWriteError(file);
    const bool complete = writeWholeAndSync(fd, data);
    ::close(fd);
    // Renames only after a complete, synced write, so a failure leaves the old file in place and
    // removes the temporary.
    if (!complete || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw ProfileWriteError(file);
    }
}

} // namespace

std::string ProfileReading::readString(const std::string& section, const std::string& key,
                                       const std::string& fallback) const {
    // Only the fallback is cut here, to maxValueLength; a found value is returned as ProfileText
    // gives it.
    return text_.value(section, key).value_or(fallback.substr(0, ProfileText::maxValueLength));
}

long ProfileReading::readInteger(const std::string& section, const std::string& key, long fallback) const {
    // A missing or unparsable value gives the fallback, since the empty default does not parse.
    return ProfileFile::parseInteger(readString(section, key)).value_or(fallback);
}

bool ProfileReading::readFlag(const std::string& section, const std::string& key, bool fallback) const {
    // Any nonzero integer is true; text that is not a number gives the fallback.
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

ProfileFile::ProfileFile(fs::path path) : path_(std::move(path)) {}

ProfileReading ProfileFile::read() const {
    RegularFile file = RegularFile::read(path_);
    // A missing or unreadable file reads as empty, so every lookup gives its fallback.
    return ProfileReading(ProfileText(file.status == RegularFile::Status::Read ? std::move(file.text) : ""));
}

std::optional<long> ProfileFile::parseInteger(const std::string& raw) {
    const auto first = raw.find_first_not_of(" \t");
    const auto last = raw.find_last_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    // Blanks and tabs around the number are ignored: " 0x1F " parses as 31.
    const std::string_view text = std::string_view(raw).substr(first, last - first + 1);
    std::string_view digits = text;
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    } else if (text[0] == '+') {
        digits.remove_prefix(1);
    }
    // from_chars takes a minus wherever the digits start: after "0x" or "+" it is no number ("0x-1").
    if (digits.size() != text.size() && digits.starts_with('-'))
        return std::nullopt;
    long value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
    // Trailing text fails: "12ab" stops at 'a' and gives nullopt, as does a bare "+".
    if (error != std::errc() || stop != end || digits.empty())
        return std::nullopt;
    return value;
}

ProfileFile::Edit& ProfileFile::Edit::writeString(const std::string& section, const std::string& key,
                                                  const std::string& value) {
    // Nothing touches the file until commit; entries stays empty for a single-key change.
    changes_.push_back({section, key, value, {}});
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

ProfileFile::Edit& ProfileFile::Edit::replaceSection(const std::string& section,
                                                     std::vector<ProfileEntry> entries) {
    // A missing key marks a whole-section replacement for commit.
    changes_.push_back({section, std::nullopt, {}, std::move(entries)});
    return *this;
}

void ProfileFile::Edit::commit() {
    // Reads the file again at commit, so the edit applies to its current lines.
    RegularFile file = RegularFile::read(path_);
    // Replacing a file whose lines could not be read would lose them.
    if (file.status == RegularFile::Status::Failed || file.status == RegularFile::Status::NotRegular)
        throw ProfileWriteError(path_);
    ProfileText text(std::move(file.text));
    // Changes are applied in the order they were recorded.
    for (const auto& change : changes_) {
        if (change.key)
            text.write(change.section, *change.key, change.value);
        else
            text.replaceSection(change.section, change.entries);
    }
    writeAtomically(path_, text.text());
    // Cleared only after a successful write; on a throw the changes remain for another commit.
    changes_.clear();
}

} // namespace sentrovel
