// The rules a file name taken from a request is served by: whether it stays in
// its folder, whether the file it leads to lies beneath that folder (real files
// and links in a temporary folder, both ways of checking) and which type it goes
// out with.
#include "http/ContentType.h"
#include "http/FolderPath.h"
#include "http/ReplyStream.h"
#include "support/TempFolder.h"

#include <fcntl.h>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;

// This is the reference rule: split the name into path elements with std::filesystem and climb
// only when an element is exactly "..". So "a/.. /b" has the element ".. " and does not climb, and
// on POSIX "..\\x" is one element.
bool hasDotDotStep(const std::string& name) {
    for (const auto& step : fs::path(name))
        if (step == "..")
            return true;
    return false;
}

// staysInFolder must agree with the reference for every name in the table. Near misses include
// "...", "..a", trailing slashes and "%2e%2e", which is not decoded here.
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

// A served folder with links of every kind, beside a folder it must not lead into.
class FilesBeneathAFolder : public ::testing::TestWithParam<BeneathCheck> {
protected:
    // This builds Snaps with links that end inside it (relative, absolute, up from a subfolder,
    // out and back) and links that end outside it (relative, absolute, chained, to a folder, to
    // "/", via /proc/self/root, dangling). Snaps2 is a neighbour whose name begins with "Snaps",
    // and SnapsLink is a link to Snaps itself.
    FilesBeneathAFolder() {
        test::writeFile(root / "outside" / "secret.txt", "SECRET");
        test::writeFile(root / "Snaps2" / "neighbour.jpg", "NEIGHBOUR");
        test::writeFile(snaps / "snapshot_1_a.jpg", "A");
        test::writeFile(snaps / "sub" / "b.jpg", "B");
        fs::create_symlink("snapshot_1_a.jpg", snaps / "inside.jpg");
        fs::create_symlink(snaps / "snapshot_1_a.jpg", snaps / "absolute-inside.jpg");
        fs::create_symlink("../snapshot_1_a.jpg", snaps / "sub" / "up.jpg");
        fs::create_symlink("../Snaps/snapshot_1_a.jpg", snaps / "out-and-back.jpg");
        fs::create_symlink("sub", snaps / "subLink");
        fs::create_symlink("../outside/secret.txt", snaps / "out.jpg");
        fs::create_symlink(root / "outside" / "secret.txt", snaps / "absolute-out.jpg");
        fs::create_symlink("out.jpg", snaps / "chain.jpg");
        fs::create_symlink("../outside", snaps / "outFolder");
        fs::create_symlink("/", snaps / "snapshotroot");
        fs::create_symlink("../Snaps2/neighbour.jpg", snaps / "neighbour.jpg");
        // /proc/self/root followed by an absolute path reaches the same secret file through the
        // process's own root link.
        fs::create_symlink("/proc/self/root" + (root / "outside" / "secret.txt").string(),
                           snaps / "magic.jpg");
        fs::create_symlink("nothing.jpg", snaps / "dangling.jpg");
        fs::create_symlink("Snaps", root / "SnapsLink");
    }

    // This opens the name with the check under test. A negative descriptor reads as "refused";
    // otherwise up to 64 bytes are read, which is enough for these small contents.
    std::string served(const fs::path& folder, const std::string& name) {
        const int descriptor = openBeneath({folder, name}, GetParam());
        if (descriptor < 0)
            return "refused";
        std::string content(64, '\0');
        const ssize_t length = ::read(descriptor, content.data(), content.size());
        ::close(descriptor);
        // A failed read returns -1, which yields an empty string instead of a negative size.
        content.resize(length > 0 ? std::size_t(length) : 0);
        return content;
    }

    test::TempFolder root;
    // snaps is built from root, so it must stay declared after root to be initialised after it.
    const fs::path snaps = root / "Snaps";
};

// Folders are given beneath the temporary root. "Snaps/" with a trailing slash must behave like
// "Snaps".
TEST_P(FilesBeneathAFolder, OnlyFilesThatReallyLieBeneathAreOpened) {
    struct Case {
        const char* why;
        const char* folder; // beneath the temporary root
        const char* name;
        const char* content; // "refused" when it may not be opened
    };
    const std::string absoluteSecret = (root / "outside" / "secret.txt").string();
    const Case cases[] = {
        {"a plain file", "Snaps", "snapshot_1_a.jpg", "A"},
        {"a file in a subfolder", "Snaps/", "sub/b.jpg", "B"},
        {"a link to a file beside it", "Snaps", "inside.jpg", "A"},
        {"an absolute link that ends inside", "Snaps", "absolute-inside.jpg", "A"},
        {"a link up to its parent folder, still inside", "Snaps", "sub/up.jpg", "A"},
        {"a link that leaves and comes back", "Snaps", "out-and-back.jpg", "A"},
        {"a linked subfolder inside", "Snaps", "subLink/b.jpg", "B"},
        {"the folder setting is itself a link", "SnapsLink", "snapshot_1_a.jpg", "A"},
        {"a link out", "Snaps", "out.jpg", "refused"},
        {"an absolute link out", "Snaps", "absolute-out.jpg", "refused"},
        {"a link to a link out", "Snaps", "chain.jpg", "refused"},
        {"a linked folder outside", "Snaps", "outFolder/secret.txt", "refused"},
        {"a link to the root", "Snaps", "snapshotroot/etc/passwd", "refused"},
        {"a neighbour whose name begins like the folder's", "Snaps", "neighbour.jpg", "refused"},
        {"a link through the process's own root", "Snaps", "magic.jpg", "refused"},
        {"a link out, through a folder that is a link", "SnapsLink", "out.jpg", "refused"},
        {"a dangling link", "Snaps", "dangling.jpg", "refused"},
        {"a missing file", "Snaps", "missing.jpg", "refused"},
        {"a missing folder", "Nowhere", "snapshot_1_a.jpg", "refused"},
        {"a climbing name", "Snaps", "../outside/secret.txt", "refused"},
        {"an absolute name", "Snaps", absoluteSecret.c_str(), "refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(served(root / c.folder, c.name), c.content);
    }
}

// A FIFO, a link to it, a subfolder and "." must all give no body. Each open runs on its own
// thread with a 10-second limit, so an open that blocks is reported instead of hanging the run.
TEST_P(FilesBeneathAFolder, WhatIsNoRegularFileIsNotThereAndNeverHoldsTheCaller) {
    const fs::path fifo = snaps / "snapshot_1_fifo.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("snapshot_1_fifo.jpg", snaps / "fifo-link.jpg");
    for (const char* name : {"snapshot_1_fifo.jpg", "fifo-link.jpg", "sub", "."}) {
        SCOPED_TRACE(name);
        auto opened = std::async(std::launch::async, [&] {
            return fileBody(openBeneath({snaps, name}, GetParam())) != nullptr;
        });
        if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // A writer lets the stuck open go, so the test can end and say so.
            ::close(::open(fifo.c_str(), O_WRONLY));
            FAIL() << "the open waited for a writer";
        }
        EXPECT_FALSE(opened.get());
    }
    EXPECT_TRUE(fileBody(openBeneath({snaps, "snapshot_1_a.jpg"}, GetParam()))) << "a regular file is served";
}

// Every case runs once with each check, and the instances are named Kernel and ByHand.
INSTANTIATE_TEST_SUITE_P(Checks, FilesBeneathAFolder,
                         ::testing::Values(BeneathCheck::Kernel, BeneathCheck::ByHand), [](const auto& info) {
                             return std::string(info.param == BeneathCheck::Kernel ? "Kernel" : "ByHand");
                         });

// Only the last element's extension counts, and matching is case-sensitive ("page.HTML" is
// unknown). ".jpg" has no extension, while "..jpg" has ".jpg".
TEST(ServedFileName, TheTypeFollowsTheExtensionOfTheLastStep) {
    struct Case {
        std::string name, type;
    };
    const std::string unknown = "application/octet-stream";
    const Case cases[] = {
        {"photo.jpg", "image/jpeg"},
        {"a.jpeg", "image/jpeg"},
        {"style/site.css", "text/css; charset=utf-8"},
        {"x.min.js", "application/javascript; charset=utf-8"},
        {"icons.svg", "image/svg+xml"},
        {"index.htm", "text/html; charset=utf-8"},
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
        // Prefixing "file" to the extension fs::path finds must give the same type. For example,
        // "x.jpg/" has an empty last element, so "file" has no extension and maps to unknown.
        EXPECT_EQ(contentTypeOf(c.name), contentTypeOf("file" + fs::path(c.name).extension().string()))
            << "the same extension as the file system library finds";
    }
}

} // namespace
} // namespace sentrovel
