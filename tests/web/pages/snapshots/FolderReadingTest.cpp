// A folder read in two halves at once: together the halves hold every entry once, and a large
// folder's entries are shared out between them.
#include "web/pages/FolderReading.h"

#include "support/TempFolder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sentrovel {
namespace {

// Collects the names between the two read positions in reading order. The callback always answers
// true, so reading runs to the end position.
std::vector<std::string> namesBetween(const std::filesystem::path& folder, ReadPosition from,
                                      ReadPosition to) {
    std::vector<std::string> names;
    readFolderNames(folder, from, to, [&](std::string_view name) {
        names.emplace_back(name);
        return true;
    });
    return names;
}

TEST(FolderReading, TwoHalvesHoldEveryEntryOnceAndALargeFolderSharesThemOut) {
    // 10 files check correctness on a small folder; 5000 files check that the split really shares
    // the entries out.
    for (const int files : {10, 5000}) {
        SCOPED_TRACE(std::to_string(files) + " files");
        test::TempFolder folder;
        for (int file = 0; file < files; ++file)
            test::writeFile(folder / ("snapshot_1_20260704_" + std::to_string(100000 + file) + ".jpg"), "");
        // folderMiddle gives no position where the file system cannot split a folder's reading,
        // and the test then skips.
        const std::optional<ReadPosition> middle = folderMiddle(folder.path(), 0);
        if (!middle)
            GTEST_SKIP() << "a folder is read in halves on ext4 only";
        std::vector<std::string> halves = namesBetween(folder.path(), 0, *middle);
        const std::vector<std::string> second = namesBetween(folder.path(), *middle, folderEnd);
        if (files == 5000) {
            // Each half must hold more than a quarter of the files, so neither half is nearly
            // empty.
            EXPECT_GT(halves.size(), std::size_t(files / 4)) << "about half are before the middle";
            EXPECT_GT(second.size(), std::size_t(files / 4)) << "about half are after it";
        }
        halves.insert(halves.end(), second.begin(), second.end());
        std::vector<std::string> whole = namesBetween(folder.path(), 0, folderEnd);
        // Reading from 0 to folderEnd gives every entry plus "." and "..": 10 files give 12 names.
        EXPECT_EQ(whole.size(), std::size_t(files) + 2) << "the entries and \".\" and \"..\"";
        std::sort(halves.begin(), halves.end());
        std::sort(whole.begin(), whole.end());
        // Sorting both lists removes reading order from the comparison. Equal lists mean no entry
        // was lost or read twice across the halves.
        EXPECT_EQ(halves, whole);
        EXPECT_EQ(folderMiddle(folder.path(), std::uint64_t(1) << 40), std::nullopt)
            << "smaller than asked for";
    }
}

TEST(FolderReading, AMissingFolderIsNotReadAndReadingStopsWhenAsked) {
    test::TempFolder folder;
    for (int file = 0; file < 20; ++file)
        test::writeFile(folder / ("f" + std::to_string(file)), "");
    int taken = 0;
    // The callback returns false on its fifth call, when ++taken reaches 5. Reading stops there,
    // and the call still reports true because the folder could be read.
    EXPECT_TRUE(readFolderNames(folder.path(), 0, folderEnd, [&](std::string_view) { return ++taken < 5; }));
    EXPECT_EQ(taken, 5);
    // A missing folder makes readFolderNames report false and folderMiddle give no position.
    EXPECT_FALSE(readFolderNames(folder / "missing", 0, folderEnd, [](std::string_view) { return true; }));
    EXPECT_EQ(folderMiddle(folder / "missing", 0), std::nullopt);
}

} // namespace
} // namespace sentrovel
