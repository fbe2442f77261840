// The files kept open between requests: a file asked for again is the same open file while it is
// unchanged, and any change on its way, finished before a request, is what that request gets.
#include "http/OpenFileCache.h"

#include "http/ReplyStream.h"
#include "support/TempFolder.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;

// The whole body, read as a reply without sendfile reads it; none for no body.
std::optional<std::string> contentOf(const std::unique_ptr<ReplyStream>& body) {
    // No body gives nothing at all, which is different from an empty string: a present but empty
    // file.
    if (!body)
        return std::nullopt;
    // Reads up to the size the body reports, stopping early if a read returns 0. The resize then
    // shortens the result, so a shrunken file shows as missing bytes.
    std::string content(static_cast<std::size_t>(body->size()), '\0');
    std::size_t got = 0;
    while (got < content.size()) {
        const std::size_t more = body->read(content.data() + got, content.size() - got);
        if (more == 0)
            break;
        got += more;
    }
    content.resize(got);
    return content;
}

// Each Site has its own temporary folder, and served files go under HTML inside it.
struct Site {
    test::TempFolder temp;
    // Without links on the way, so files here may be kept.
    const fs::path root = fs::canonical(temp.path());
    const fs::path html = root / "HTML";
    // Pairs the served folder with a name relative to it, as a request would give them.
    FolderFile file(const std::string& name) const { return {html, name}; }
};

TEST(OpenFileCache, AnUnchangedFileIsOneOpenFileThatRepliesReadEachFromItsStart) {
    Site site;
    test::writeFile(site.html / "page.html", "0123456789");
    OpenFileCache cache;
    const auto first = cache.open(site.file("page.html"));
    const auto second = cache.open(site.file("page.html"));
    ASSERT_TRUE(first && second);
    // Both replies share one descriptor, yet each reads from its own position, as the next reads
    // show.
    EXPECT_EQ(first->fileDescriptor(), second->fileDescriptor()) << "the kept file, not opened again";
    EXPECT_EQ(cache.keptCount(), 1u);
    char part[4];
    // After the first reply has read four bytes, the second still reads all ten from the start,
    // and the first then continues at "4567".
    ASSERT_EQ(first->read(part, 4), 4u);
    EXPECT_EQ(contentOf(second), "0123456789") << "one reply's reading does not move the other's";
    EXPECT_EQ(first->read(part, 4), 4u);
    EXPECT_EQ(std::string(part, 4), "4567");
    // A file that does not exist gives no body at all, not an empty one.
    EXPECT_EQ(cache.open(site.file("missing.html")), nullptr);
}

TEST(OpenFileCache, EveryChangeOnTheWayIsSeenByTheNextRequest) {
    struct Case {
        const char* change;
        std::function<void(const Site&)> make;
        std::optional<std::string> served; // none: not found
    };
    // Every case starts from a kept sub/a.jpg holding "AAAA" in a new Site and cache, so no case
    // depends on another.
    const Case cases[] = {
        {"rewritten in place at the same size",
         [](const Site& s) { test::writeFile(s.html / "sub/a.jpg", "BBBB"); }, "BBBB"},
        {"replaced by a rename over it",
         [](const Site& s) {
             // The replacement is written outside HTML and renamed in, so the kept file's name now
             // points at a different file.
             test::writeFile(s.root / "next.jpg", "renamed over");
             fs::rename(s.root / "next.jpg", s.html / "sub/a.jpg");
         },
         "renamed over"},
        {"deleted", [](const Site& s) { fs::remove(s.html / "sub/a.jpg"); }, std::nullopt},
        {"deleted and made again",
         [](const Site& s) {
             fs::remove(s.html / "sub/a.jpg");
             test::writeFile(s.html / "sub/a.jpg", "again");
         },
         "again"},
        {"renamed away", [](const Site& s) { fs::rename(s.html / "sub/a.jpg", s.html / "sub/b.jpg"); },
         std::nullopt},
        {"its folder renamed away and another put in its place",
         [](const Site& s) {
             fs::rename(s.html / "sub", s.html / "old");
             test::writeFile(s.html / "sub/a.jpg", "other folder");
         },
         "other folder"},
        {"the served folder replaced",
         [](const Site& s) {
             fs::rename(s.html, s.root / "HTML.old");
             test::writeFile(s.html / "sub/a.jpg", "other site");
         },
         "other site"},
        {"replaced by a link out of the folder",
         [](const Site& s) {
             // The link leads outside the served folder, so the expected result is not found, not
             // the secret's content.
             test::writeFile(s.root / "secret.jpg", "secret");
             fs::remove(s.html / "sub/a.jpg");
             fs::create_symlink(s.root / "secret.jpg", s.html / "sub/a.jpg");
         },
         std::nullopt},
        {"replaced by a folder",
         [](const Site& s) {
             fs::remove(s.html / "sub/a.jpg");
             fs::create_directory(s.html / "sub/a.jpg");
         },
         std::nullopt},
    };
    // The file is opened once so that it is kept, then changed, then asked for twice. The second
    // request checks that what the first one learned is still right.
    for (const Case& c : cases) {
        Site site;
        test::writeFile(site.html / "sub/a.jpg", "AAAA");
        OpenFileCache cache;
        ASSERT_EQ(contentOf(cache.open(site.file("sub/a.jpg"))), "AAAA") << c.change;
        ASSERT_EQ(cache.keptCount(), 1u) << c.change;
        c.make(site);
        EXPECT_EQ(contentOf(cache.open(site.file("sub/a.jpg"))), c.served) << c.change;
        EXPECT_EQ(contentOf(cache.open(site.file("sub/a.jpg"))), c.served) << c.change << ", asked again";
    }
}

TEST(OpenFileCache, EverySpellingOfAFileIsTheOneKeptFileAndSeesItsChanges) {
    Site site;
    test::writeFile(site.html / "sub" / "page.html", "first");
    // Extra separators, "." and ".." in either part, and a trailing slash on the folder all name
    // the same file.
    const std::vector<FolderFile> spellings = {
        site.file("sub/page.html"),
        site.file("sub/./page.html"),
        site.file("sub//page.html"),
        site.file("./sub/page.html"),
        site.file("sub/../sub/page.html"),
        {site.html.string() + "/", "sub/page.html"},
        {site.html / "." / "sub", "page.html"},
        {site.root / "HTML" / ".." / "HTML", "sub/page.html"},
    };
    OpenFileCache cache;
    // All spellings must share this descriptor and leave one kept file.
    const int kept = cache.open(spellings.front())->fileDescriptor();
    for (const FolderFile& spelling : spellings) {
        const auto body = cache.open(spelling);
        ASSERT_TRUE(body) << spelling.folder << " + " << spelling.name;
        EXPECT_EQ(body->fileDescriptor(), kept) << spelling.folder << " + " << spelling.name;
    }
    EXPECT_EQ(cache.keptCount(), 1u);
    // The file is replaced by renaming another over it, and every spelling must then read the new
    // content.
    test::writeFile(site.root / "next.html", "second");
    fs::rename(site.root / "next.html", site.html / "sub" / "page.html");
    for (const FolderFile& spelling : spellings)
        EXPECT_EQ(contentOf(cache.open(spelling)), "second") << spelling.folder << " + " << spelling.name;
}

TEST(OpenFileCache, AReplyTakenBeforeAChangeSendsTheFileItOpened) {
    Site site;
    test::writeFile(site.html / "live.jpg", "first picture");
    OpenFileCache cache;
    // Opened before the rename, this reply keeps reading the old file's content even after the new
    // one is served.
    const auto before = cache.open(site.file("live.jpg"));
    test::writeFile(site.root / "next.jpg", "second");
    fs::rename(site.root / "next.jpg", site.html / "live.jpg");
    EXPECT_EQ(contentOf(cache.open(site.file("live.jpg"))), "second");
    EXPECT_EQ(contentOf(before), "first picture");
}

TEST(OpenFileCache, AFileReachedThroughALinkIsServedAsTheLinkNowLeadsNeverKept) {
    Site site;
    test::writeFile(site.html / "one.html", "one");
    test::writeFile(site.html / "two.html", "two");
    // A file link and a folder link. Neither may be kept, since where they lead can change.
    fs::create_symlink("one.html", site.html / "link.html");
    fs::create_directory_symlink(site.html, site.root / "linked");
    OpenFileCache cache;
    EXPECT_EQ(contentOf(cache.open(site.file("link.html"))), "one");
    EXPECT_EQ(contentOf(cache.open({site.root / "linked", "two.html"})), "two");
    EXPECT_EQ(cache.keptCount(), 0u);
    fs::remove(site.html / "link.html");
    // The link now leads to two.html, and the next request follows it there.
    fs::create_symlink("two.html", site.html / "link.html");
    EXPECT_EQ(contentOf(cache.open(site.file("link.html"))), "two");
}

TEST(OpenFileCache, MoreFilesThanItKeepsAreEachServedAsTheyAre) {
    Site site;
    // Holds at most two files. Five names over two rounds mean files are dropped and opened again,
    // and each must still be served with its own content.
    OpenFileCache cache(2);
    for (int round = 0; round < 2; ++round) {
        for (int file = 0; file < 5; ++file) {
            const std::string name = "f" + std::to_string(file) + ".html";
            if (round == 0)
                test::writeFile(site.html / name, name);
            EXPECT_EQ(contentOf(cache.open(site.file(name))), name);
            EXPECT_LE(cache.keptCount(), 2u);
        }
    }
}

} // namespace
} // namespace sentrovel
