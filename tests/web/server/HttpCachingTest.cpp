// The validators a kept file is asked for again with: the If-None-Match rules and the
// entity tag of an open file.
#include "web/server/HttpCaching.h"

#include "support/TempFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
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

TEST(HttpCaching, TheTagChangesWithTheFileAndDiffersBetweenFiles) {
    test::TempFolder folder;
    const auto tagOf = [](const std::filesystem::path& file) {
        const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        const std::string tag = fileEntityTag(descriptor);
        ::close(descriptor);
        return tag;
    };
    test::writeFile(folder / "a.jpg", "same");
    test::writeFile(folder / "b.jpg", "same");
    const std::string first = tagOf(folder / "a.jpg");
    ASSERT_TRUE(first.starts_with('"') && first.ends_with('"')) << first;
    EXPECT_EQ(tagOf(folder / "a.jpg"), first) << "stable while the file is unchanged";
    EXPECT_NE(tagOf(folder / "b.jpg"), first) << "another file with the same bytes";

    test::writeFile(folder / "a.jpg", "longer now");
    EXPECT_NE(tagOf(folder / "a.jpg"), first) << "rewritten";
    EXPECT_EQ(fileEntityTag(-1), "");
}

} // namespace
} // namespace sentrovel
