// The validators a kept file is asked for again with: the If-None-Match rules and the
// entity tag of an open file.
#include "http/HttpCaching.h"

#include "support/TempFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sentrovel {
namespace {

TEST(HttpCaching, IfNoneMatchNamesTheTagAloneInAListWeakOrAsAStar) {
    struct Case {
        const char* header;
        bool names;
    };
    const Case cases[] = {
        {"\"a-1\"", true},
        {"W/\"a-1\"", true},
        {"\"x\", \"a-1\"", true},
        {"\"x\",W/\"a-1\" ,\"y\"", true},
        {" * ", true},
        {"", false},
        {"\"a-2\"", false},
        {"a-1", false}, // unquoted: not the tag
        {"\"a-1", false},
        {"\"x\", ", false},
        {"*, \"x\"", false}, // a star only stands alone
    };
    for (const Case& c : cases)
        EXPECT_EQ(noneMatchNames(c.header, "\"a-1\""), c.names) << c.header;
}

TEST(HttpCaching, TheTagIsMadeOfSizeAndModificationTimeAloneNotTheInode) {
    test::TempFolder folder;
    const auto tagOf = [](const std::filesystem::path& file) {
        struct stat status {};
        EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
        return fileEntityTag(status);
    };
    const auto setModified = [](const std::filesystem::path& file, long nanoseconds) {
        const timespec times[2] = {{0, UTIME_OMIT}, {1700000000, nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    };
    test::writeFile(folder / "a.jpg", "same");
    test::writeFile(folder / "b.jpg", "same");
    setModified(folder / "a.jpg", 5);
    setModified(folder / "b.jpg", 5);
    const std::string first = tagOf(folder / "a.jpg");
    // Browsers keep the tags they were given: the text stays what it has always been.
    EXPECT_EQ(first, "\"4-"
                     "17979cfe362a0005"
                     "\"");
    EXPECT_EQ(tagOf(folder / "a.jpg"), first) << "stable while the file is unchanged";
    EXPECT_EQ(tagOf(folder / "b.jpg"), first) << "the same size and time: nothing tells the files apart";

    setModified(folder / "b.jpg", 6);
    EXPECT_NE(tagOf(folder / "b.jpg"), first) << "touched a nanosecond later";
    test::writeFile(folder / "a.jpg", "longer now");
    setModified(folder / "a.jpg", 5);
    EXPECT_NE(tagOf(folder / "a.jpg"), first) << "rewritten at the same time, with another size";
}

} // namespace
} // namespace sentrovel
