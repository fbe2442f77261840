// The README's table of Engine.ini keys against the engine's key table: every key is there with
// its section, default and bounds, and the table names no key the engine does not read.
#include "base/SettingsKeys.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace sentrovel {
namespace {

struct DocumentedKey {
    std::string defaultText, minimum, maximum;
};

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" `");
    const auto last = text.find_last_not_of(" `");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

std::vector<std::string> cellsOf(const std::string& row) {
    std::vector<std::string> cells;
    std::istringstream parts(row);
    for (std::string cell; std::getline(parts, cell, '|');)
        cells.push_back(trimmed(cell));
    return cells; // the first is the empty text before the leading "|"
}

// "Section/Key" -> its row, from the table between the README's key markers.
std::map<std::string, DocumentedKey> readmeKeys() {
    std::ifstream readme(std::filesystem::path(SENTROVEL_SOURCE_DIR) / "README.md");
    std::map<std::string, DocumentedKey> keys;
    bool inTable = false;
    for (std::string line; std::getline(readme, line);) {
        if (line == "<!-- keys: begin -->")
            inTable = true;
        else if (line == "<!-- keys: end -->")
            break;
        else if (inTable && line.starts_with("| ") && !line.starts_with("| Section")) {
            const auto cells = cellsOf(line);
            if (cells.size() >= 6)
                keys[cells[1] + "/" + cells[2]] = {cells[3], cells[4], cells[5]};
        }
    }
    return keys;
}

std::string bound(const std::optional<long>& value) {
    return value ? std::to_string(*value) : "—";
}

TEST(KeyTableDocumented, TheReadmeListsEveryKeyWithItsDefaultAndBounds) {
    auto documented = readmeKeys();
    ASSERT_FALSE(documented.empty()) << "the README's key table is missing";
    const auto expect = [&](const std::string& id, const DocumentedKey& key) {
        const auto found = documented.find(id);
        if (found == documented.end()) {
            ADD_FAILURE() << id << " is not in the README's table";
            return;
        }
        EXPECT_EQ(found->second.defaultText, key.defaultText) << id;
        EXPECT_EQ(found->second.minimum, key.minimum) << id;
        EXPECT_EQ(found->second.maximum, key.maximum) << id;
        documented.erase(found);
    };
    for (const IntegerKey* key : keys::integerKeys)
        expect(std::string(key->section) + "/" + key->name,
               {std::to_string(key->fallback), bound(key->minimum), bound(key->maximum)});
    for (const FolderKey* key : keys::folderKeys)
        expect(std::string(key->section) + "/" + key->name,
               {std::string("data folder/") + key->belowDataFolder, "—", "—"});
    for (const FileKey* key : keys::fileKeys)
        expect(std::string(key->section) + "/" + key->name,
               {std::string("data folder/") + key->inDataFolder, "—", "—"});
    for (const TextKey* key : keys::textKeys)
        expect(std::string(key->section) + "/" + key->name, {key->fallback, "—", "—"});
    // Besides the table's keys: the window's place and the accounts' section, which have no fixed default.
    documented.erase(std::string("General/") + keys::Left + ", " + keys::Top);
    documented.erase(std::string(keys::AccountsSection) + "/a user name");
    for (const auto& [id, key] : documented)
        ADD_FAILURE() << id << " is in the README but not in the engine's key table";
}

// A key declared in the table's header but left out of its lists would be missed above.
TEST(KeyTableDocumented, TheListsHoldEveryKeyDeclared) {
    std::ifstream header(std::filesystem::path(SENTROVEL_SOURCE_DIR) / "src" / "base" / "SettingsKeys.h");
    std::size_t declared = 0;
    for (std::string line; std::getline(header, line);)
        for (const char* kind : {"IntegerKey ", "FolderKey ", "FileKey ", "TextKey "})
            if (line.starts_with(std::string("inline constexpr ") + kind))
                ++declared;
    EXPECT_EQ(declared, std::size(keys::integerKeys) + std::size(keys::folderKeys) +
                            std::size(keys::fileKeys) + std::size(keys::textKeys));
}

} // namespace
} // namespace sentrovel
