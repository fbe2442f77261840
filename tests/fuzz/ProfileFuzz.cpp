// A profile text read and written: every key a section lists reads as listed, and a key written
// reads back the same (through the text and through the file), leaving the section's other keys
// as they were; a name or value the file cannot hold is refused and changes nothing.
// Input: section NUL key NUL value NUL the profile text.
#include "FuzzInput.h"
#include "base/ProfileFile.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

using namespace sentrovel;
using fuzz::require;

void requireListedKeysRead(const ProfileText& profile, const std::string& section) {
    for (const auto& entry : profile.section(section)) {
        require(profile.value(section, entry.name) == entry.value, "a listed key reads as listed");
        require(entry.value.size() <= ProfileText::maxValueLength, "a value is cut at its maximum");
    }
}

bool accepted(const std::string& section, const std::string& key, const std::string& value) {
    return !section.empty() && section.find_first_of("]\r\n") == std::string::npos &&
           ProfileText::keyProblem(key, value).empty() && ProfileText::valueProblem(value).empty();
}

// The section's other keys read the same after the write, the key reads the value.
void requireWritten(const ProfileText& before, const ProfileText& after, const std::string& section,
                    const std::string& key, const std::string& value) {
    require(ProfileText(after.text()).value(section, key) == value, "a written key reads back the same");
    for (const auto& entry : before.section(section)) {
        if (!ProfileText::sameName(entry.name, key))
            require(after.value(section, entry.name) == entry.value, "a write keeps the other keys");
    }
}

const std::filesystem::path& scratchFile() {
    static const std::filesystem::path file = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "profile-fuzz-XXXXXX").string();
        if (!::mkdtemp(folder.data()))
            fuzz::fail("no scratch folder");
        return std::filesystem::path(folder) / "Engine.ini";
    }();
    return file;
}

std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file writer makes the same text as the text writer.
void requireFileWriteAgrees(const std::string& original, const ProfileText& written,
                            const std::string& section, const std::string& key, const std::string& value) {
    std::ofstream(scratchFile(), std::ios::binary | std::ios::trunc) << original;
    ProfileFile file(scratchFile());
    file.edit().writeString(section, key, value).commit();
    require(fileText(scratchFile()) == written.text(), "the file holds what the text writer wrote");
    require(file.readString(section, key, "\n") == value, "the file reads the written value back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::fields(data, size, 4);
    const std::string &section = parts[0], &key = parts[1], &value = parts[2], &text = parts[3];
    const ProfileText before(text);
    requireListedKeysRead(before, section);

    ProfileText after = before;
    try {
        after.write(section, key, value);
    } catch (const std::invalid_argument&) {
        require(!accepted(section, key, value), "a name and value that read back are written");
        require(after.text() == before.text(), "a refused write changes nothing");
        return 0;
    }
    require(accepted(section, key, value), "a name or value that would not read back is refused");
    requireWritten(before, after, section, key, value);
    requireListedKeysRead(after, section);
    requireFileWriteAgrees(text, after, section, key, value);

    // The section anew, as the accounts are written: each name reads the value of its first
    // spelling; a name or value read that could not be written back (a NUL in it) is refused.
    const auto entries = after.section(section);
    const bool writable = std::all_of(entries.begin(), entries.end(), [](const ProfileEntry& entry) {
        return ProfileText::keyProblem(entry.name, entry.value).empty() &&
               ProfileText::valueProblem(entry.value).empty();
    });
    ProfileText replaced = after;
    try {
        replaced.replaceSection(section, entries);
    } catch (const std::invalid_argument&) {
        require(!writable && replaced.text() == after.text(),
                "only an entry that cannot be written is refused");
        return 0;
    }
    require(writable, "an entry that cannot be written is refused");
    const ProfileText reread(replaced.text());
    for (const auto& entry : entries)
        require(reread.value(section, entry.name) == entry.value, "a replaced section reads back the same");
    return 0;
}
