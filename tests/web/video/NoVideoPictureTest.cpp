// Which "no video" picture a viewer gets: the one drawn in the pages' language, else the built-in
// language's; a tag that is no plain tag never names a file.
#include "web/video/NoVideoPicture.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace sentrovel {
namespace {

TEST(NoVideoPicture, TheLanguagesOwnElseTheBuiltInOne) {
    test::TempFolder folder;
    test::writeFile(folder / "novideo.jpg", "built-in");
    test::writeFile(folder / "novideo-fr-FR.jpg", "french");
    test::writeFile(folder / "novideo-.jpg", "no tag");
    test::writeFile(folder / "secret.jpg", "not a picture of the video");
    struct Case {
        const char* tag;
        const char* picture;
    };
    const Case cases[] = {
        {"fr-FR", "french"},       {"de-DE", "built-in"},    {"", "built-in"},
        {"../secret", "built-in"}, {"fr-FR/..", "built-in"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(noVideoPicture(folder.path(), c.tag), c.picture) << c.tag;
}

TEST(NoVideoPicture, NoneWithoutTheFiles) {
    test::TempFolder folder;
    EXPECT_EQ(noVideoPicture(folder.path(), "en-US"), "");
}

} // namespace
} // namespace sentrovel
