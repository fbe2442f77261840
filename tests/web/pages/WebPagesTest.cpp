/*
 * Tests how WebPages and TemplateCache turn template files into pages. Templates are read from a
 * folder, with line ends made CRLF, and kept in memory until the file changes. Placeholders are
 * replaced in a fixed order, so text inserted by one replacement is changed only by the
 * replacements that follow it. Language texts come from a lookup function passed in. The fixture's
 * lookup wraps each constant name in angle brackets, so a page shows which constant each
 * placeholder chose. The shipped HTML pages are also checked against the built-in constant list.
 */
#include "web/pages/WebPages.h"

#include "base/ProgramVersion.h"
#include "support/TempFolder.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <regex>
#include <set>
#include <sys/stat.h>

namespace sentrovel {
namespace {

using test::TempFolder;
using test::writeFile;

// Language texts that show which constant was looked up.
std::string constantName(std::string_view name) {
    // A page built with this lookup shows "%%Lang_Title" as "<svb_HTML_Title>", so a test can tell
    // which constant a placeholder picked.
    return "<" + std::string(name) + ">";
}

// Each test gets a fresh temporary folder as its template folder. WebPages is built over it with
// the bracketing lookup and no language or version function. A test writes its templates with
// templateFile before building a page.
class WebPagesTest : public ::testing::Test {
protected:
    void templateFile(const char* name, const std::string& text) { writeFile(folder / name, text); }

    TempFolder folder;
    // Declared after folder because members are built in declaration order, so the folder exists
    // when the pages object takes its path.
    WebPages pages{folder.path(), constantName};
    // Placeholders %%SiteName1 to %%SiteName4 take these by position: %%SiteName1 gives "Gate" and
    // %%SiteName4 gives "Roof".
    SiteNames names{"Gate", "Yard", "Hall", "Roof"};
    const std::string version = programVersion;
};

// Every line break form (LF, CRLF or a lone CR) becomes CRLF, and a non-empty last line gets one
// too. "a\rb\n\nc" keeps its blank line as "\r\n\r\n", and an empty file stays empty.
TEST(PageTemplate, LinesAreJoinedWithCrLf) {
    TempFolder folder;
    TemplateCache templates;
    const std::pair<std::string, std::string> cases[] = {
        {"a\nb", "a\r\nb\r\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\rb\n\nc", "a\r\nb\r\n\r\nc\r\n"},
        {"", ""},
    };
    for (const auto& [file, page] : cases) {
        // The same path is rewritten for each case, so each load must pick up the new content
        // rather than the text kept from the previous case.
        writeFile(folder / "t.html", file);
        EXPECT_EQ(*templates.load(folder / "t.html"), page);
    }
}

// A FIFO, a symlink to a device and a directory are each refused as "not a regular file" without
// blocking or reading. A file one byte over the limit is refused, and one exactly at the limit
// loads.
TEST(PageTemplate, OnlyARegularFileOfBoundedSizeIsATemplateAndAnyOtherFailsAtOnce) {
    TempFolder folder;
    ASSERT_EQ(::mkfifo((folder / "fifo.html").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder / "device.html");
    std::filesystem::create_directory(folder / "folder.html");
    // huge.html is one byte over the limit and largest.html is exactly at it.
    writeFile(folder / "huge.html", std::string(TemplateCache::maxTemplateSize + 1, 'x'));
    writeFile(folder / "largest.html", std::string(TemplateCache::maxTemplateSize, 'x'));
    struct Case {
        const char* name;
        const char* problem; // empty: read
    };
    const Case cases[] = {
        {"missing.html", "No such file or directory"},
        {"fifo.html", "not a regular file"},   // never waits for a writer
        {"device.html", "not a regular file"}, // never reads without end
        {"folder.html", "not a regular file"},
        {"huge.html", "larger than 1048576 bytes"}, // never takes a worker's memory
        {"largest.html", ""},
    };
    TemplateCache templates;
    for (const Case& c : cases) {
        const auto file = folder / c.name;
        try {
            // A file of maxTemplateSize 'x' characters is one line with no break, so loading adds
            // "\r\n" and the page is two bytes longer. Only largest.html should reach this line.
            EXPECT_EQ(templates.load(file)->size(), TemplateCache::maxTemplateSize + 2) << c.name;
            // Reaching this line means the load succeeded, which is right only for the case whose
            // problem is empty.
            EXPECT_STREQ(c.problem, "") << c.name;
        } catch (const std::runtime_error& error) {
            // The message quotes the path and then gives the reason. For missing.html the reason
            // is the system's text for a file that does not exist.
            EXPECT_EQ(error.what(), "Cannot open file \"" + file.string() + "\". " + c.problem);
        }
    }
}

// readCount counts real reads of the file, so it shows when a load was served from memory.
TEST(PageTemplate, ATemplateIsReadAgainOnlyWhenItsFileChanged) {
    TempFolder folder;
    TemplateCache templates;
    const auto file = folder / "index.html";
    writeFile(file, "first");
    // Three loads of an unchanged file read it only once.
    for (int request = 0; request < 3; ++request)
        EXPECT_EQ(*templates.load(file), "first\r\n");
    EXPECT_EQ(templates.readCount(), 1u);

    // Rewritten in place with the same size: its times tell. (Set here, since a rewrite within the
    // same tick of the kernel's clock would keep them; an editor's save comes far later than that.)
    writeFile(file, "second");
    // The first entry leaves the access time alone (UTIME_OMIT). The second sets the modification
    // time to a fixed value that differs from the one the write left, so the change is seen even
    // within one clock tick.
    const timespec later[2] = {{0, UTIME_OMIT}, {1700000000, 1}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), later, 0), 0);
    EXPECT_EQ(*templates.load(file), "second\r\n");
    // A new file renamed over the old path replaces it as a whole. The next load reads it, and the
    // load after that comes from memory, which brings the count of reads to three.
    writeFile(folder / "new.html", "replacement");
    std::filesystem::rename(folder / "new.html", file);
    EXPECT_EQ(*templates.load(file), "replacement\r\n");
    EXPECT_EQ(*templates.load(file), "replacement\r\n");
    EXPECT_EQ(templates.readCount(), 3u);

    std::filesystem::remove(file);
    EXPECT_THROW(templates.load(file), std::runtime_error) << "a template gone is not served from memory";
}

// Scanning resumes after each inserted value. In "%%A-%%A%%-%%a" the two "%%A" matches each become
// "%%A%%A" with no further growth, and "%%a" differs in case, so it stays. In "%%%%%" the match at
// offset 0 takes three characters, scanning resumes at offset 3, and the two characters left are
// too short to match again.
TEST(PageTemplate, ReplacementDoesNotRescanItsOwnValue) {
    std::string page = "%%A-%%A%%-%%a";
    replacePlaceholder(page, "%%A", "%%A%%A");
    EXPECT_EQ(page, "%%A%%A-%%A%%A%%-%%a");
    std::string overlapping = "%%%%%";
    replacePlaceholder(overlapping, "%%%", "x");
    EXPECT_EQ(overlapping, "x%%");
}

// Pages prepared once and joined per request come out exactly as the replacements applied in
// order make them, also where a value or the text around a placeholder makes another placeholder.
TEST(PageTemplate, APreparedPageBuildsWhatTheReplacementsInOrderBuild) {
    // Longer names come before the shorter names they begin with ("%%Name1" before "%%Name",
    // "%%Id" before "%%I"). The prepared page must give exactly what applying them in this order
    // gives.
    const std::vector<std::string> placeholders = {"%%Id", "%%Name1", "%%Name", "%%Status", "%%I"};
    std::vector<std::string> fixedTexts = {
        "<a href=\"%%Id\">%%Name1 %%Name %%Status</a>",
        "%%Id%%Id%%Name%%Name1",
        "",
        "no placeholder",
        "%%Na%%Idme",
        "%%%Id",
        "%%Stat%%Id",
        "%%I%%Id%%Id%%I",
    };
    std::vector<std::vector<std::string>> valueSets = {
        {"1", "Gate", "Yard", "Live", "x"},
        {"%%Name", "%%Status", "", "%", "%%"},
        {"us", "e1", "me", "d", "%I"},
    };
    // And random texts of the pieces that make and break placeholders.
    std::mt19937 random(7);
    const char* const pieces[] = {"%", "%%", "%%I", "d", "%%Name", "1", "%%Status", "a", "us", "%%Id"};
    for (int i = 0; i < 300; ++i) {
        std::string text;
        // Each random text joins 0 to 11 pieces, so empty texts are included.
        for (int n = int(random() % 12); n > 0; --n)
            text += pieces[random() % std::size(pieces)];
        fixedTexts.push_back(text);
    }
    for (int i = 0; i < 20; ++i) {
        std::vector<std::string> values;
        for (std::size_t v = 0; v < placeholders.size(); ++v)
            values.push_back(std::string(pieces[random() % std::size(pieces)]) + pieces[random() % 3 + 5]);
        valueSets.push_back(values);
    }
    for (const auto& text : fixedTexts) {
        // The text is prepared once and reused for every value set, as a kept page would be reused
        // across requests.
        const PreparedPage prepared(text, placeholders);
        for (const auto& values : valueSets) {
            std::vector<Replacement> inOrder;
            for (std::size_t v = 0; v < values.size(); ++v)
                inOrder.emplace_back(placeholders[v], values[v]);
            // buildPage applies the replacements one after another over the whole text, and its
            // result is the reference here.
            EXPECT_EQ(prepared.build(values), buildPage(text, inOrder))
                << "'" << text << "' with " << values[0];
        }
    }
}

// prepare keeps one prepared page for each template and fixed key. It calls the function that
// makes the fixed replacements only when it makes a new variant, and an edited template makes the
// variants again.
TEST(PageTemplate, APreparedPageIsMadeAgainWhenItsTemplateOrFixedKeyChange) {
    TempFolder folder;
    TemplateCache templates;
    writeFile(folder / "t.html", "%%Fixed %%Request");
    int made = 0;
    // The fixed key is the list {fixed}. The function counts its calls in made, and "%%Request" is
    // left as the one placeholder that build fills per request.
    const auto prepared = [&](const std::string& fixed) {
        return templates.prepare(folder / "t.html", {fixed},
                                 [&]() -> std::vector<Replacement> {
                                     ++made;
                                     return {{"%%Fixed", fixed}};
                                 },
                                 {"%%Request"});
    };
    const auto first = prepared("a");
    // Equal results mean the same prepared page came back, not a copy built again.
    EXPECT_EQ(prepared("a"), first) << "kept while nothing changes";
    EXPECT_EQ(made, 1) << "the fixed texts are not asked for again";
    // Key "b" makes a second variant, so made becomes 2. build then fills "%%Request" with "r".
    EXPECT_EQ(prepared("b")->build({"r"}), "b r\r\n");
    EXPECT_EQ(prepared("a"), first) << "each variant kept";
    writeFile(folder / "t.html", "edited %%Fixed %%Request");
    // The edit drops the kept "a" variant, which is made again from the new text; this is the
    // third call of the make function.
    EXPECT_EQ(prepared("a")->build({"r"}), "edited a r\r\n");
    EXPECT_EQ(made, 3);
}

// The user name is HTML-escaped, yet the "%%Version" inside it is still replaced, because Version
// comes later in the order. The lowercase "%%version" matches nothing. With scripts off ({false})
// the page offers "enablescripts" and looks up svb_HTML_Enablescripts.
TEST_F(WebPagesTest, IndexPageReplacesInOrderAndEscapesTheUserName) {
    templateFile("index.html",
                 "%%UserName|%%Version|%%CommandScripts|%%Lang_ControlScripts|%%SiteName1%%SiteName4|"
                 "%%Lang_Title|%%version");
    const std::string page = pages.buildIndexPage({"<b>Ana</b> %%Version", {false}, names});
    EXPECT_EQ(page, "&lt;b&gt;Ana&lt;/b&gt; " + version + "|" + version +
                        "|enablescripts|<svb_HTML_Enablescripts>|GateRoof|<svb_HTML_Title>|%%version\r\n");
}

// A user name equal to a Lang_ placeholder or to %%UserName stays as written, so those are
// replaced before the name goes in. Version, the scripts texts and the site names are replaced
// after it. With scripts on, the command is "disablescripts".
TEST_F(WebPagesTest, AUserNameSeesOnlyTheReplacementsThatComeAfterIt) {
    templateFile("index.html", "%%UserName");
    struct Case {
        const char* userName;
        const char* shown;
    };
    const Case cases[] = {
        {"%%Lang_User", "%%Lang_User"},
        {"%%Lang_Title", "%%Lang_Title"},
        {"%%Lang_Label", "%%Lang_Label"},
        {"%%UserName", "%%UserName"},
        {"%%Version", programVersion},
        {"%%CommandScripts", "disablescripts"},
        {"%%Lang_ControlScripts", "<svb_HTML_Disablescripts>"},
        {"%%SiteName1", "Gate"},
        {"%%SiteName4", "Roof"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pages.buildIndexPage({c.userName, {true}, names}), std::string(c.shown) + "\r\n")
            << c.userName;
}

// The Lang_ placeholders and %%SiteId are replaced before the id goes in, while Status and
// VideoURL come after it. "%%SiteName2" comes out as "Hall2": the numbered names were already
// replaced, so the plain "%%SiteName" matches its start and is replaced with "Hall".
TEST_F(WebPagesTest, ASiteIdSeesOnlyTheReplacementsThatComeAfterIt) {
    templateFile("video.html", "%%SiteId");
    struct Case {
        const char* siteId;
        const char* shown;
    };
    const Case cases[] = {
        {"%%Lang_Index", "%%Lang_Index"}, {"%%SiteName2", "Hall2"}, // the plain name, replaced later, sees it
        {"%%SiteId", "%%SiteId"},         {"%%SiteName", "Hall"},   {"%%Status", "<svb_HTML_VideoStatus>"},
        {"%%VideoURL", "http://:6003"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pages.buildVideoPage({names, c.siteId, "Hall", "http://:6003"}),
                  std::string(c.shown) + "\r\n")
            << c.siteId;
}

// With only a lookup function, texts are looked up again for every page, so a language switch
// shows on the next build.
TEST_F(WebPagesTest, LanguageTextsAreLookedUpForEveryPage) {
    std::string language = "en";
    const WebPages switching(folder.path(),
                             [&](std::string_view name) { return language + ":" + std::string(name); });
    templateFile("logout.html", "%%Lang_SessionClosed");
    EXPECT_EQ(switching.buildLogoutPage(LoginWay::AccessKey), "en:svb_HTML_SessionClosed\r\n");
    language = "de";
    EXPECT_EQ(switching.buildLogoutPage(LoginWay::AccessKey), "de:svb_HTML_SessionClosed\r\n");
    templateFile("logout.html", "edited %%Version");
    EXPECT_EQ(switching.buildLogoutPage(LoginWay::AccessKey), "edited " + version + "\r\n")
        << "the template is read again, not cached";
}

// What the engine gives: texts that change only with their version, looked up once for it.
TEST_F(WebPagesTest, LanguageTextsAreLookedUpOncePerVersion) {
    std::string language = "en";
    std::uint64_t version = 1;
    std::size_t lookups = 0;
    const WebPages versioned(
        folder.path(),
        [&](std::string_view name) {
            ++lookups;
            return language + ":" + std::string(name);
        },
        [&] { return language; }, [&] { return version; });
    templateFile("site.html", "%%LanguageTag %%Lang_Now %%SiteName2 %%Lang_ControlMode %%Status");
    SitePageValues values{{true}, names, "1", "snapshot_1_now.jpg", DisplayMode::Snaps, "now", "Gate", "s"};
    EXPECT_EQ(versioned.buildSitePage(values), "en en:svb_HTML_Now Yard en:svb_HTML_SetThumbsmode s\r\n");
    const std::size_t perPage = lookups;
    EXPECT_EQ(versioned.buildSitePage(values), "en en:svb_HTML_Now Yard en:svb_HTML_SetThumbsmode s\r\n");
    // A second page at the same version may make at most three lookups.
    EXPECT_LT(lookups - perPage, 4u) << "only the texts the request chooses";
    // Site names are not among the kept texts, so a renamed site shows without a version change.
    values.siteNames[1] = "Barn";
    EXPECT_EQ(versioned.buildSitePage(values), "en en:svb_HTML_Now Barn en:svb_HTML_SetThumbsmode s\r\n")
        << "a site renamed";
    // The new language shows only together with a new version number.
    language = "de";
    ++version;
    EXPECT_EQ(versioned.buildSitePage(values), "de de:svb_HTML_Now Barn de:svb_HTML_SetThumbsmode s\r\n");
}

// Numbered names go first, so "%%SiteName2" gives "Yard", and then the plain name gives "Hall".
// The site id "3\"" is escaped to "3&quot;".
TEST_F(WebPagesTest, VideoPageNumberedSiteNamesComeBeforeThePlainOne) {
    templateFile("video.html", "%%SiteName2/%%SiteName/%%SiteId/%%Status/%%VideoURL");
    const std::string page = pages.buildVideoPage({names, "3\"", "Hall", "http://10.0.0.5:6003"});
    EXPECT_EQ(page, "Yard/Hall/3&quot;/<svb_HTML_VideoStatus>/http://10.0.0.5:6003\r\n");
}

// Snaps mode gives 640, 480 and 320 and offers "modethumbs" with svb_HTML_SetThumbsmode. Scripts
// on adds the onload attribute and "disablescripts". Thumbs mode with scripts off turns each of
// these around.
TEST_F(WebPagesTest, SitePageFollowsTheModeAndTheScriptsSwitch) {
    templateFile("site.html", "<body%%ScriptMode>%%Snap %%WidthSnap %%HeightSnap %%WidthMap %%CommandMode "
                              "%%Lang_ControlMode %%CommandScripts %%Current %%Status %%SiteName3");
    SitePageValues values{{true}, names,  "1",   "snapshot_1_now.jpg", DisplayMode::Snaps,
                          "now",  "Gate", "Live"};
    EXPECT_EQ(pages.buildSitePage(values),
              "<body onload=\"svf_setup()\">snapshot_1_now.jpg 640 480 320 modethumbs "
              "<svb_HTML_SetThumbsmode> disablescripts now Live Hall\r\n");
    values.mode = DisplayMode::Thumbs;
    values.scripts.scriptsOn = false;
    values.snap = "snapshot_1_thu.jpg";
    EXPECT_EQ(pages.buildSitePage(values), "<body>snapshot_1_thu.jpg 320 240 160 modesnaps "
                                           "<svb_HTML_SetSnapsmode> enablescripts now Live Hall\r\n");
}

// Both "%%Version" placeholders are replaced. AccessKey gives "central" and Account gives
// "password". An empty template gives an empty page with no CRLF added.
TEST_F(WebPagesTest, LogoutPageAndEmptyTemplate) {
    templateFile("logout.html", "%%Version %%Version %%Lang_SessionClosed %%LoginWay");
    EXPECT_EQ(pages.buildLogoutPage(LoginWay::AccessKey),
              version + " " + version + " <svb_HTML_SessionClosed> central\r\n");
    EXPECT_EQ(pages.buildLogoutPage(LoginWay::Account),
              version + " " + version + " <svb_HTML_SessionClosed> password\r\n")
        << "the way back that works where local accounts admit";
    templateFile("logout.html", "");
    EXPECT_EQ(pages.buildLogoutPage(LoginWay::AccessKey), "");
}

// The names of the built-in language's constants.
std::set<std::string> builtInConstantNames() {
    std::set<std::string> names;
    std::ifstream list(std::filesystem::path(SENTROVEL_SOURCE_DIR) / "src" / "lang" / "DefaultConstants.txt");
    for (std::string line; std::getline(list, line);)
        if (!line.empty() && line.front() != '#')
            names.insert(line.substr(0, line.find('=')));
    return names;
}

// Every word of every shipped page comes from the language: each "%%Lang_" placeholder becomes the
// constant of its own name (none eaten by a shorter one), every constant a page or its script asks
// for is in the built-in table, and nothing is left to reach the browser as a placeholder.
TEST(ShippedPages, EveryTextComesFromABuiltInConstant) {
    const auto source = std::filesystem::path(SENTROVEL_SOURCE_DIR) / "HTML";
    std::set<std::string> asked;
    // Records each constant the shipped pages ask for while they are built below.
    const WebPages shipped(source, [&](std::string_view name) {
        asked.emplace(name);
        return "<" + std::string(name) + ">";
    });
    const SiteNames names{"Gate", "Yard", "Hall", "Roof"};
    // Each page is built with scripts on and in snaps mode, and paired with its file name so the
    // raw template can be scanned.
    const std::pair<const char*, std::string> pages[] = {
        {"logout.html", shipped.buildLogoutPage(LoginWay::AccessKey)},
        {"index.html", shipped.buildIndexPage({"ann", {true}, names})},
        {"video.html", shipped.buildVideoPage({names, "1", "Gate", "http://10.0.0.5:6001"})},
        {"site.html",
         shipped.buildSitePage(
             {{true}, names, "1", "snapshot_1_now.jpg", DisplayMode::Snaps, "now", "Gate", "Last snapshot"})},
    };
    // \w+ takes the whole word, so the full constant name is expected in the page. A page where a
    // shorter placeholder replaced only its start would lack "<svb_HTML_Name>" for the full name.
    const std::regex placeholder("%%Lang_(\\w+)");
    for (const auto& [name, page] : pages) {
        EXPECT_EQ(page.find("%%"), std::string::npos) << name;
        const std::string text = test::readFile(source / name);
        for (std::sregex_iterator at(text.begin(), text.end(), placeholder), end; at != end; ++at) {
            const std::string constant = "svb_HTML_" + (*at)[1].str();
            // These two placeholders get a constant chosen by the scripts switch or the display
            // mode, such as svb_HTML_SetThumbsmode, rather than one of their own name, so their
            // own name is not looked for.
            const bool chosenByState =
                constant == "svb_HTML_ControlScripts" || constant == "svb_HTML_ControlMode";
            if (!chosenByState) {
                EXPECT_NE(page.find("<" + constant + ">"), std::string::npos) << name << ": " << constant;
            }
        }
    }
    // Each text the page's script needs must have been looked up while the pages were built.
    for (const char* name : scriptTextNames())
        EXPECT_TRUE(asked.contains("svb_HTML_" + std::string(name))) << name << " reaches the script";
    const auto builtIn = builtInConstantNames();
    for (const auto& name : asked)
        EXPECT_TRUE(builtIn.contains(name)) << name << " has no built-in text";
}

// The lookup gives "<%1> & s" for SecondsAgo and "t" for every other text. %%ScriptTexts becomes a
// template element holding one span per text, with each value escaped. The fixture's pages have no
// language function and show "en-US".
TEST_F(WebPagesTest, EveryPageCarriesTheLanguageTagAndTheScriptsWordsEscaped) {
    const WebPages tagged(
        folder.path(), [](std::string_view name) { return name == "svb_HTML_SecondsAgo" ? "<%1> & s" : "t"; },
        [] { return std::string("fr-FR"); });
    templateFile("video.html", "<html lang=\"%%LanguageTag\">%%ScriptTexts");
    const std::string page = tagged.buildVideoPage({names, "1", "Gate", ""});
    EXPECT_TRUE(page.starts_with("<html lang=\"fr-FR\"><template id=\"texts\">")) << page;
    EXPECT_NE(page.find("<span data-text=\"SecondsAgo\">&lt;%1&gt; &amp; s</span>"), std::string::npos)
        << page;
    EXPECT_TRUE(page.ends_with("</template>\r\n")) << page;
    EXPECT_TRUE(pages.buildVideoPage({names, "1", "Gate", ""}).starts_with("<html lang=\"en-US\">"))
        << "untold: en-US";
}

TEST_F(WebPagesTest, ImageRequestsNeedTheSiteTemplate) {
    EXPECT_THROW(pages.loadSiteTemplateForImage({}), std::runtime_error);
    templateFile("site.html", "x");
    EXPECT_NO_THROW(pages.loadSiteTemplateForImage({}));
}

} // namespace
} // namespace sentrovel
