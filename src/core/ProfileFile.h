#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sentrovel {

// A write that the file system refused: "Unable to write to <path>".
class ProfileWriteError : public std::runtime_error {
public:
    explicit ProfileWriteError(const std::filesystem::path& path);
};

struct ProfileEntry {
    std::string name;
    std::string value;
};

// An INI file read and written with the Windows profile-file conventions:
// section and key names without regard to case, text values cut at 2047
// characters, "0x" hexadecimal integers, flags as integers, and
// "key=value" lines without blanks. Every read or write is one pass over the
// file; a write pass replaces the file atomically (temporary file, then
// rename) and creates it readable by its owner only, since it holds passwords.
class ProfileFile {
public:
    static constexpr std::size_t maxValueLength = 2047;

    explicit ProfileFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }

    std::string readString(const std::string& section, const std::string& key,
                           const std::string& fallback = {}) const;
    long readInteger(const std::string& section, const std::string& key, long fallback) const;
    bool readFlag(const std::string& section, const std::string& key, bool fallback) const;
    std::vector<ProfileEntry> readSection(const std::string& section) const;
    bool hasKeys(const std::string& section) const;

    // One write pass: collect changes, then commit() writes them all at once.
    class Edit {
    public:
        Edit& writeString(const std::string& section, const std::string& key, const std::string& value);
        Edit& writeInteger(const std::string& section, const std::string& key, long value);
        Edit& writeFlag(const std::string& section, const std::string& key, bool value);
        Edit& eraseSection(const std::string& section);
        void commit();

    private:
        friend class ProfileFile;
        explicit Edit(const ProfileFile& file) : file_(file) {}
        struct Change {
            std::string section;
            std::optional<std::string> key; // none: erase the section
            std::string value;
        };
        const ProfileFile& file_;
        std::vector<Change> changes_;
    };
    Edit edit() const { return Edit(*this); }

    // The integer rules on their own: hexadecimal after "0x", whole value a number.
    static std::optional<long> parseInteger(const std::string& text);

private:
    std::filesystem::path path_;
};

} // namespace sentrovel
