#pragma once

#include "ProfileText.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sentrovel {

// A write that the file system refused: "Unable to write to <path>".
class ProfileWriteError : public std::runtime_error {
public:
    explicit ProfileWriteError(const std::filesystem::path& path);
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// One read pass over a profile file: its text, read once, with the typed reads.
class ProfileReading {
public:
    explicit ProfileReading(ProfileText text) : text_(std::move(text)) {}

    std::string readString(const std::string& section, const std::string& key,
                           const std::string& fallback = {}) const;
    long readInteger(const std::string& section, const std::string& key, long fallback) const;
    bool readFlag(const std::string& section, const std::string& key, bool fallback) const;
    std::vector<ProfileEntry> readSection(const std::string& section) const { return text_.section(section); }
    bool hasKeys(const std::string& section) const { return text_.hasKeys(section); }

private:
    ProfileText text_;
};

// An INI file read and written with the Windows profile-file conventions
// (ProfileText): integers in decimal or "0x" hexadecimal, flags as integers.
// Every read or write is one pass over the file. A file that is missing, or
// is not a regular file, reads as empty. A write pass changes only its keys
// and sections, keeps every other line, and replaces the file atomically
// (temporary file, then rename), created readable by its owner only since it
// holds passwords; it refuses to replace a file it could not read.
class ProfileFile {
public:
    static constexpr std::size_t maxValueLength = ProfileText::maxValueLength;

    explicit ProfileFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }

    // The whole file, read once, for several keys.
    ProfileReading read() const;

    std::string readString(const std::string& section, const std::string& key,
                           const std::string& fallback = {}) const {
        return read().readString(section, key, fallback);
    }
    long readInteger(const std::string& section, const std::string& key, long fallback) const {
        return read().readInteger(section, key, fallback);
    }
    bool readFlag(const std::string& section, const std::string& key, bool fallback) const {
        return read().readFlag(section, key, fallback);
    }
    std::vector<ProfileEntry> readSection(const std::string& section) const {
        return read().readSection(section);
    }
    bool hasKeys(const std::string& section) const { return read().hasKeys(section); }

    // One write pass: collect changes, then commit() writes them all at once.
    class Edit {
    public:
        explicit Edit(std::filesystem::path path) : path_(std::move(path)) {}
        Edit& writeString(const std::string& section, const std::string& key, const std::string& value);
        Edit& writeInteger(const std::string& section, const std::string& key, long value);
        Edit& writeFlag(const std::string& section, const std::string& key, bool value);
        Edit& eraseSection(const std::string& section) { return replaceSection(section, {}); }
        // The section anew at the end of the file, one line per entry (ProfileText::replaceSection).
        Edit& replaceSection(const std::string& section, std::vector<ProfileEntry> entries);
        // Throws ProfileWriteError when the file cannot be read or written, and
        // std::invalid_argument for a name or value the file cannot hold; the file is then unchanged.
        void commit();

    private:
        struct Change {
            std::string section;
            std::optional<std::string> key; // none: replace the section with the entries
            std::string value;
            std::vector<ProfileEntry> entries;
        };
        std::filesystem::path path_;
        std::vector<Change> changes_;
    };
    Edit edit() const { return Edit(path_); }

    // The integer rules on their own: hexadecimal after "0x", whole value a number.
    static std::optional<long> parseInteger(const std::string& text);

private:
    std::filesystem::path path_;
};

} // namespace sentrovel
