// The rules a file name taken from a request is served by: whether it stays in
// its folder, where it is opened and which type it goes out with; each checked
// against the file system library's own reading of the same path.
#include "web/server/ContentType.h"
#include "web/server/FolderPath.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;

bool hasDotDotStep(const std::string& name) {
    for (const auto& step : fs::path(name))
        if (step == "..")
            return true;
    return false;
}

TEST(ServedFileName, OnlyADotDotStepClimbsOutOfTheFolder) {
    const std::string names[] = {"a",        "a/b",        "..",    "../x",     "a/..",       "a/../b",
                                 "a//..//b", "x/../../y",  "...",   "..a",      "a..",        "a/..b/c",
                                 "a/.../",   ".",          "./.",   "a/",       "a//",        "..//",
                                 ".hidden",  ".hidden/..", "a/./b", "%2e%2e/x", "..\\x",      "a/b/c/d/..",
                                 "snap/",    "a/.. /b",    " ../x", "a/../",    "style/x.css"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(staysInFolder(name), !hasDotDotStep(name));
    }
    for (const std::string& name :
         {std::string(), std::string("/etc/passwd"), std::string("//x"), std::string("a\0b", 3)}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(staysInFolder(name)) << "empty, absolute and NUL names never stay";
    }
}

TEST(ServedFileName, TheNameIsJoinedToItsFolderWithOneSlash) {
    struct Case {
        std::string folder, name, joined;
    };
    const Case cases[] = {
        {"/srv/HTML", "photo.jpg", "/srv/HTML/photo.jpg"},
        {"/srv/HTML/", "style/site.css", "/srv/HTML/style/site.css"},
        {"HTML", "a", "HTML/a"},
        {"", "a", "a"},
        {"/", "a", "/a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " + " + c.name);
        EXPECT_EQ(joinedPath(c.folder, c.name), c.joined);
        EXPECT_EQ(joinedPath(c.folder, c.name), (fs::path(c.folder) / c.name).string());
    }
}

TEST(ServedFileName, TheTypeFollowsTheExtensionOfTheLastStep) {
    struct Case {
        std::string name, type;
    };
    const std::string unknown = "application/octet-stream";
    const Case cases[] = {
        {"photo.jpg", "image/jpeg"},
        {"a.jpeg", "image/jpeg"},
        {"style/site.css", "text/css"},
        {"x.min.js", "application/javascript"},
        {"icons.svg", "image/svg+xml"},
        {"index.htm", "text/html"},
        {"..jpg", "image/jpeg"},
        {"a.jpg/b", unknown},
        {".jpg", unknown},
        {"x/.jpg", unknown},
        {"x.jpg/", unknown},
        {"dir.css/.", unknown},
        {"dir.css/..", unknown},
        {"page.HTML", unknown},
        {"notes", unknown},
        {"notes.", unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(contentTypeOf(c.name), c.type);
        EXPECT_EQ(contentTypeOf(c.name), contentTypeOf("file" + fs::path(c.name).extension().string()))
            << "the same extension as the file system library finds";
    }
}

} // namespace
} // namespace sentrovel
