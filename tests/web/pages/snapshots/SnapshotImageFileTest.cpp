/*
 * Checks snapshotImageFile, which turns a requested image name and display mode into the folder to
 * serve it from plus the unchanged name, or nothing when it refuses the name. The table expects a
 * name holding now in snaps mode, or thu in thumbs mode, anywhere in the name and case-sensitive,
 * to come from the live folder. Other names come from the stored folder, or its Thumb subfolder in
 * thumbs mode. Names that step out of their folder, are absolute, empty or contain a NUL are
 * refused. blankImageName is checked for each mode.
 */
#include "web/pages/SnapshotImageFile.h"

#include <gtest/gtest.h>

namespace sentrovel {
namespace {

struct ImageCase {
    const char* why;
    const char* name;
    DisplayMode mode;
    const char* expected; // the folder it is served from joined with the name; empty: refused
};

// The stored folder comes first and the live folder second.
const SnapshotFolders folders{"/data/Snaps/", "/data/Web/"};

const ImageCase imageCases[] = {
    {"stored snapshot", "snapshot_1_20260704_120000.jpg", DisplayMode::Snaps,
     "/data/Snaps/snapshot_1_20260704_120000.jpg"},
    {"stored thumbnail", "snapshot_1_20260704_120000.jpg", DisplayMode::Thumbs,
     "/data/Snaps/Thumb/snapshot_1_20260704_120000.jpg"},
    {"live picture", "snapshot_1_now.jpg", DisplayMode::Snaps, "/data/Web/snapshot_1_now.jpg"},
    {"live thumbnail", "snapshot_1_thu.jpg", DisplayMode::Thumbs, "/data/Web/snapshot_1_thu.jpg"},
    {"only the mode's marker counts: now in thumbs mode", "snapshot_1_now.jpg", DisplayMode::Thumbs,
     "/data/Snaps/Thumb/snapshot_1_now.jpg"},
    {"only the mode's marker counts: thu in snaps mode", "snapshot_1_thu.jpg", DisplayMode::Snaps,
     "/data/Snaps/snapshot_1_thu.jpg"},
    {"the marker anywhere in the name", "snapshot_01_nowhere.jpg", DisplayMode::Snaps,
     "/data/Web/snapshot_01_nowhere.jpg"},
    {"the marker is case-sensitive", "snapshot_1_NOW.jpg", DisplayMode::Snaps,
     "/data/Snaps/snapshot_1_NOW.jpg"},
    {"a folder step out is refused", "snapshot_1_/../../Engine.ini", DisplayMode::Snaps, ""},
    {"a folder step out of the live folder is refused", "../snapshot_1_now.jpg", DisplayMode::Snaps, ""},
    {"an absolute name is refused", "/etc/snapshot_now", DisplayMode::Snaps, ""},
    {"an empty name is refused", "", DisplayMode::Snaps, ""},
    {"dots inside a name are fine", "snapshot_1..jpg", DisplayMode::Snaps, "/data/Snaps/snapshot_1..jpg"},
};

// Names each case after its reason in test listings.
void PrintTo(const ImageCase& row, std::ostream* out) {
    *out << row.why;
}

class SnapshotImageFileTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(SnapshotImageFileTest, Resolves) {
    const auto& row = GetParam();
    const auto file = snapshotImageFile(row.name, row.mode, folders);
    // An empty expected text marks a case that must be refused.
    if (*row.expected == '\0') {
        EXPECT_EQ(file, std::nullopt) << row.why;
        return;
    }
    ASSERT_TRUE(file) << row.why;
    EXPECT_EQ(file->name, row.name) << "the name stays as asked, to be opened beneath its folder";
    EXPECT_EQ(file->folder / file->name, std::filesystem::path(row.expected)) << row.why;
}

INSTANTIATE_TEST_SUITE_P(Names, SnapshotImageFileTest, ::testing::ValuesIn(imageCases));

TEST(SnapshotImageFile, NulCharacterIsRefused) {
    // The length 16 keeps the NUL and the text after it. Built from a plain C string, the name
    // would end at the NUL, and the step out would never be passed.
    EXPECT_FALSE(snapshotImageFile(std::string_view("snapshot_1\0/../x", 16), DisplayMode::Snaps, folders));
}

TEST(SnapshotImageFile, ThumbnailsAreServedFromTheThumbFolderItself) {
    const auto file = snapshotImageFile("snapshot_1_20260704_120000.jpg", DisplayMode::Thumbs, folders);
    ASSERT_TRUE(file);
    // The expected folder keeps its trailing separator. Path comparison counts it, so
    // /data/Snaps/Thumb would not match.
    EXPECT_EQ(file->folder, std::filesystem::path("/data/Snaps/Thumb/"));
}

TEST(SnapshotImageFile, BlankImageOfEachMode) {
    EXPECT_EQ(blankImageName(DisplayMode::Snaps), "blank_now.jpg");
    EXPECT_EQ(blankImageName(DisplayMode::Thumbs), "blank_thu.jpg");
}

} // namespace
} // namespace sentrovel
