#include "web/pages/SnapshotNameSet.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace sentrovel {
namespace {

// Names kept as a number are written again from it; every name, ruled or not, must come back
// exactly and in the order of a sorted listing.
TEST(SnapshotNameSet, EveryNameComesBackExactlyAndInListingOrder) {
    const std::vector<std::string> names = {
        "snapshot_1_20260704_120000.jpg", // ruled
        "snapshot_1_19700101_000000.jpg", // the first second a ruled name can hold
        "snapshot_1_21060207_062815.jpg", // the last
        "snapshot_1_21060207_062816.jpg", // one past: kept as it is
        "snapshot_1_19691231_235959.jpg",
        "snapshot_1_20240229_235959.jpg", // leap day
        "snapshot_1_20250229_120000.jpg", // no such day
        "snapshot_1_20261301_000000.jpg",
        "snapshot_1_20260700_000000.jpg",
        "snapshot_1_20260704_240000.jpg",
        "snapshot_1_20260704_126000.jpg",
        "snapshot_1_20260704_120060.jpg", // second 60
        "snapshot_1_00000000_000000.jpg",
        "snapshot_1_99991231_235959.jpg",
        "snapshot_1_20260704_120000.JPG",
        "snapshot_1_20260704_12000.jpg",
        "snapshot_1_2026070a_120000.jpg",
        "snapshot_1_20260704-120000.jpg",
        "snapshot_10_20260704_120000.jpg",
        "snapshot_1_now.jpg",
        "snapshot_1",
        "snapshot_1_20260704_120000.jpgx",
    };
    SnapshotNameSet::Loader loader;
    for (const auto& name : names)
        loader.add(name);
    SnapshotNameSet set = loader.finish();
    ASSERT_EQ(set.size(), names.size());

    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> walked;
    for (auto name = set.first(1, "", SnapshotNameSet::Bound::AtOrAfter); name;
         name = set.first(1, *name, SnapshotNameSet::Bound::After))
        walked.push_back(*name);
    EXPECT_EQ(walked, sorted);
    EXPECT_EQ(set.last(1), sorted.back());

    // Taken away one by one, each by its own name.
    for (const auto& name : names) {
        set.apply({{name, false}});
        EXPECT_NE(set.first(1, name, SnapshotNameSet::Bound::AtOrAfter), name);
    }
    EXPECT_EQ(set.size(), 0u);
}

// A large listing comes in the folder's own order, a name may come twice (a listing that crosses a
// rename), and its keys differ in every byte: the names come back each once, in listing order.
TEST(SnapshotNameSet, ALargeListingInAnyOrderComesBackSortedOnce) {
    std::vector<std::string> names;
    std::mt19937 random(11);
    for (int i = 0; i < 50000; ++i) {
        const unsigned year = 1970 + random() % 136, // all kept as numbers
            month = 1 + random() % 12, day = 1 + random() % 28;
        const unsigned second = random() % 86400;
        char name[40];
        std::snprintf(name, sizeof name, "snapshot_2_%04u%02u%02u_%02u%02u%02u.jpg", year, month, day,
                      second / 3600, second / 60 % 60, second % 60);
        names.emplace_back(name);
        if (i % 7 == 0)
            names.emplace_back(name);
    }
    std::shuffle(names.begin(), names.end(), random);
    SnapshotNameSet::Loader loader;
    for (const auto& name : names)
        loader.add(name);
    const SnapshotNameSet set = loader.finish();

    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    ASSERT_EQ(set.size(), names.size());
    std::size_t at = 0;
    for (auto name = set.first(2, "", SnapshotNameSet::Bound::AtOrAfter); name && at < names.size();
         name = set.first(2, *name, SnapshotNameSet::Bound::After))
        ASSERT_EQ(*name, names[at++]);
    EXPECT_EQ(at, names.size());
}

TEST(SnapshotNameSet, TheCalendarCountsRuledNamesAcrossDaysAndHours) {
    SnapshotNameSet::Loader loader;
    for (const char* name : {"snapshot_2_20240228_235959.jpg", "snapshot_2_20240229_000000.jpg",
                             "snapshot_2_20240229_235959.jpg", "snapshot_2_20240301_000000.jpg",
                             "snapshot_2_20250229_000000.jpg", "snapshot_2_odd.jpg"})
        loader.add(name);
    const SnapshotNameSet set = loader.finish();
    EXPECT_EQ(set.days(2), (std::vector<std::uint32_t>{20240228, 20240229, 20240301}));
    const auto hours = set.hourCounts(2, 20240229);
    EXPECT_EQ(hours[0], 1u);
    EXPECT_EQ(hours[23], 1u);
    EXPECT_EQ(set.around(2, 20240229000000, 1, 1),
              (std::vector<std::uint64_t>{20240228235959, 20240229000000, 20240229235959}));
    EXPECT_EQ(set.around(2, std::uint64_t(-1), 2, 0),
              (std::vector<std::uint64_t>{20240229235959, 20240301000000}))
        << "after every stored one";
}

} // namespace
} // namespace sentrovel
