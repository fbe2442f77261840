/*
 * Builds the four HTML pages from their templates through a TemplateCache. Each page's
 * replacements are split in two. Fixed ones are made only when the template is prepared under a
 * new key. Per-request ones give their placeholders to the prepared page, and their values fill it
 * in the same order. Every fixed table starts with commonTexts (language tag, the pages' extra
 * words, the script's text block) and goes on with the page's own. The key is the page's own parts
 * plus the texts version, so new texts or new site names make the page again.
 */
#include "WebPages.h"

#include "base/ProgramVersion.h"

#include <algorithm>
#include <array>

namespace sentrovel {

namespace {

// The pages' own words beyond the fixed tables. None begins with a placeholder of a fixed table
// (they are replaced before those tables, and would eat the table's placeholder).
constexpr std::array<const char*, 33> extraPageTexts{
    "Live",         "SkipToPicture",    "SkipToSites",
    "SkipToVideo",  "MenuPages",        "MenuSites",
    "MenuSteps",    "HintMouse",        "HintTouch",
    "PickTime",     "PickDate",         "DateTimeHint",
    "Download",     "FullScreen",       "AutoRefresh",
    "VideoAddress", "VideoUnreachable", "VideoUnreachableWhy",
    "TryAgain",     "WayCentral",       "WayCentralText",
    "WayPassword",  "HereAddress",      "OpenCentral",
    "SignInAgain",  "KeyPageUp",        "KeyPageDown",
    "KeyHome",      "Calendar",         "Hours",
    "Nearby",       "PrevMonth",        "NextMonth",
};

// The words the pages' script shows, handed to it in the page (the script itself is a plain file).
constexpr std::array<const char*, 30> scriptTexts{
    "SessionEndedNotice",  "SignInAgainHint",     "ReloadPage",     "TakeFreshLink",
    "CentralServer",       "SecondsAgo",          "MinutesAgo",     "TimeAt",
    "StalePicture",        "PictureFrom",         "LiveAgo",        "OldestPicture",
    "NewestPicture",       "LostRetrying",        "ConnectionLost", "RefreshPaused",
    "RefreshPausedNotice", "PictureMissing",      "NoAnswer",       "SessionClosed",
    "UpdatedAt",           "RefreshOffPictureOf", "LostNotice",     "NoAnswerNotice",
    "TryingAgain",         "MayBeOutOfDate",      "PickerHint",     "MonthNames",
    "WeekdayNames",        "RelayUnreachableWhy",
};

// constantOf joins this to a name: "Live" looks up "svb_HTML_Live".
constexpr std::string_view constantPrefix = "svb_HTML_";

// These are also the only names isTemplateName accepts. Each is joined to the HTML folder when
// loaded.
constexpr std::string_view logoutTemplate = "logout.html";
constexpr std::string_view indexTemplate = "index.html";
constexpr std::string_view videoTemplate = "video.html";
constexpr std::string_view siteTemplate = "site.html";

// Site names come from Monitor.ini, which another program writes: never markup here.
void appendSiteNames(std::vector<Replacement>& replacements, const SiteNames& names) {
    // names[0] fills "%%SiteName1" through names[3] for "%%SiteName4". These must be replaced
    // before the plain "%%SiteName", which is a prefix of each of them.
    for (std::size_t i = 0; i < names.size(); ++i)
        replacements.emplace_back("%%SiteName" + std::to_string(i + 1), htmlEscaped(names[i]));
}

std::string constantOf(std::string_view name) {
    return std::string(constantPrefix) + std::string(name);
}

// Longest first, so none eats the beginning of another.
const std::vector<std::string_view>& extraPageTextsLongestFirst() {
    // Built once, on first use; a function-local static starts up safely across threads.
    // stable_sort keeps the array's order among names of equal length. Example: "WayCentral" is a
    // prefix of "WayCentralText". If replaced first, it would turn "%%Lang_WayCentralText" into
    // its own text followed by "Text".
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> sorted(extraPageTexts.begin(), extraPageTexts.end());
        std::stable_sort(sorted.begin(), sorted.end(), [](auto a, auto b) { return a.size() > b.size(); });
        return sorted;
    }();
    return names;
}

} // namespace

// A span over the static array, valid for the whole run of the program.
std::span<const char* const> scriptTextNames() {
    return scriptTexts;
}

// The comparison is exact and case-sensitive: "Index.html", or a name with folders, is not a
// template.
bool WebPages::isTemplateName(std::string_view fileName) {
    return fileName == logoutTemplate || fileName == indexTemplate || fileName == videoTemplate ||
           fileName == siteTemplate;
}

std::string WebPages::buildFromTemplate(std::string_view name, TemplateCache::FixedKey key,
                                        const TemplateCache::FixedReplacements& fixed,
                                        const std::vector<Replacement>& perRequest) const {
    // Values are taken in the order of perRequest, the same order in which preparedPage lists the
    // placeholders, so build pairs each value with its placeholder by position.
    std::vector<std::string> values;
    values.reserve(perRequest.size());
    for (const auto& [placeholder, value] : perRequest)
        values.push_back(value);
    return preparedPage(name, std::move(key), fixed, perRequest)->build(values);
}

std::shared_ptr<const PreparedPage> WebPages::preparedPage(std::string_view name, TemplateCache::FixedKey key,
                                                           const TemplateCache::FixedReplacements& fixed,
                                                           const std::vector<Replacement>& perRequest) const {
    // Taken before any text is looked up: texts that a switch changes meanwhile are looked up
    // again under the next version.
    const std::uint64_t version = textsVersion_ ? textsVersion_() : ++unversionedBuilds_;
    // The version goes last in the key, so a page kept under an earlier version no longer matches.
    key.push_back(std::to_string(version));
    std::vector<std::string> placeholders;
    placeholders.reserve(perRequest.size());
    for (const auto& [placeholder, value] : perRequest)
        placeholders.push_back(placeholder);
    // The lambda captures by reference, which holds because prepare calls it, if at all, before it
    // returns. The page's own fixed replacements follow the common ones.
    return templates_.prepare(
        htmlFolder_ / name, key,
        [&] {
            std::vector<Replacement> all = commonTexts();
            const std::vector<Replacement> own = fixed();
            all.insert(all.end(), own.begin(), own.end());
            return all;
        },
        placeholders);
}

// What every page carries before its own table: the language's tag, the pages' own words and
// the script's words.
std::vector<Replacement> WebPages::commonTexts() const {
    // The tag comes first, then the extra words longest first, then the script block.
    std::vector<Replacement> texts{{"%%LanguageTag", languageTag_ ? languageTag_() : "en-US"}};
    for (const std::string_view name : extraPageTextsLongestFirst())
        texts.emplace_back("%%Lang_" + std::string(name), constant_(constantOf(name)));
    // Read by the script as text, so each is escaped here and comes out exactly as written.
    std::string block = "<template id=\"texts\">";
    // Each script text becomes a span whose data-text attribute names it, for example a span with
    // data-text="TimeAt", all inside one template element. The names come from the fixed array and
    // go in as they are.
    for (const std::string_view name : scriptTexts)
        block += "<span data-text=\"" + std::string(name) + "\">" + htmlEscaped(constant_(constantOf(name))) +
                 "</span>";
    texts.emplace_back("%%ScriptTexts", block + "</template>");
    return texts;
}

// Looks the constant up at call time. Inside a fixed lambda that happens only when the page is
// prepared; in a per-request list, such as the video page's status, it happens on every request.
Replacement WebPages::lang(const char* placeholder, const char* constant) const {
    return {placeholder, constant_(constant)};
}

std::string WebPages::buildLogoutPage(LoginWay way) const {
    // The empty key plus the texts version decide when the fixed table is made again.
    // LoginWay::AccessKey puts "central" in the page, and any other way puts "password".
    return buildFromTemplate(logoutTemplate, {},
                             [this]() -> std::vector<Replacement> {
                                 return {{"%%Version", programVersion},
                                         lang("%%Lang_SessionClosed", "svb_HTML_SessionClosed"),
                                         lang("%%Lang_PleaseClose", "svb_HTML_PleaseClose"),
                                         lang("%%Lang_SessionEnter1", "svb_HTML_SessionEnter1"),
                                         lang("%%Lang_SessionEnter2", "svb_HTML_SessionEnter2")};
                             },
                             {{"%%LoginWay", way == LoginWay::AccessKey ? "central" : "password"}});
}

std::string WebPages::buildIndexPage(const IndexPageValues& values) const {
    const auto fixed = [this]() -> std::vector<Replacement> {
        return {
            lang("%%Lang_User", "svb_HTML_User"),
            lang("%%Lang_Disablescripts", "svb_HTML_Disablescripts"),
            lang("%%Lang_Enablescripts", "svb_HTML_Enablescripts"),
            lang("%%Lang_Logout", "svb_HTML_Logout"),
            lang("%%Lang_Title", "svb_HTML_Title"),
            lang("%%Lang_Label", "svb_HTML_Label"),
        };
    };
    // The site names come after the user name, which may hold their placeholders.
    std::vector<Replacement> replacements = {
        {"%%UserName", htmlEscaped(values.userName)},
        {"%%Version", programVersion},
        {"%%CommandScripts", values.scripts.command()},
        {"%%Lang_ControlScripts", constant_(values.scripts.labelConstant())},
    };
    appendSiteNames(replacements, values.siteNames);
    // The site names are in the per-request list here, so the index page's key stays empty.
    return buildFromTemplate(indexTemplate, {}, fixed, replacements);
}

std::string WebPages::buildVideoPage(const VideoPageValues& values) const {
    const auto fixed = [&] {
        std::vector<Replacement> replacements = {
            lang("%%Lang_Index", "svb_HTML_Index"),       lang("%%Lang_Snapshot", "svb_HTML_Snapshot"),
            lang("%%Lang_SeeSnaps", "svb_HTML_SeeSnaps"), lang("%%Lang_Refresh", "svb_HTML_Refresh"),
            lang("%%Lang_Logout", "svb_HTML_Logout"),     lang("%%Lang_Title", "svb_HTML_Title"),
        };
        appendSiteNames(replacements, values.siteNames);
        return replacements;
    };
    // The site names form the key because the fixed table holds them, so renaming a site makes the
    // page again. fixed captures values by reference and is used only during this call.
    return buildFromTemplate(videoTemplate, {values.siteNames.begin(), values.siteNames.end()}, fixed,
                             {{"%%SiteId", htmlEscaped(values.siteIdText)},
                              {"%%SiteName", htmlEscaped(values.siteName)},
                              lang("%%Status", "svb_HTML_VideoStatus"),
                              {"%%VideoURL", htmlEscaped(values.videoUrl)}});
}

TemplateCache::FixedKey WebPages::siteHeadKey(const SitePageValues& values) {
    // Example: with scripts on, the key is {"scripts", name1, name2, name3, name4}. These are all
    // that siteHead reads besides the language texts.
    TemplateCache::FixedKey key{values.scripts.scriptsOn ? "scripts" : "no scripts"};
    key.insert(key.end(), values.siteNames.begin(), values.siteNames.end());
    return key;
}

std::vector<Replacement> WebPages::siteHead(const SitePageValues& values) const {
    // %%ScriptMode takes the onload attribute only when scripts are on; only then does the page
    // call its set-up script on load.
    std::vector<Replacement> replacements = {
        {"%%ScriptMode", values.scripts.scriptsOn ? scriptsOnloadText : ""},
        lang("%%Lang_Disablescripts", "svb_HTML_Disablescripts"),
        lang("%%Lang_Enablescripts", "svb_HTML_Enablescripts"),
        lang("%%Lang_Index", "svb_HTML_Index"),
        lang("%%Lang_Snapshot", "svb_HTML_Snapshot"),
        lang("%%Lang_Refresh", "svb_HTML_Refresh"),
        lang("%%Lang_PrevSnap", "svb_HTML_PrevSnap"),
        lang("%%Lang_NextSnap", "svb_HTML_NextSnap"),
        lang("%%Lang_PrevDay", "svb_HTML_PrevDay"),
        lang("%%Lang_NextDay", "svb_HTML_NextDay"),
        lang("%%Lang_Now", "svb_HTML_Now"),
        lang("%%Lang_SeeVideo", "svb_HTML_SeeVideo"),
        lang("%%Lang_Search", "svb_HTML_Search"),
        lang("%%Lang_Reset", "svb_HTML_Reset"),
        lang("%%Lang_Logout", "svb_HTML_Logout"),
        lang("%%Lang_Title", "svb_HTML_Title"),
    };
    // The numbered site names close the fixed table; the plain %%SiteName comes per request, after
    // them.
    appendSiteNames(replacements, values.siteNames);
    return replacements;
}

std::string WebPages::buildSitePage(const SitePageValues& values) const {
    // The display mode's entry supplies the picture and map sizes, the mode command and its label
    // constant.
    const DisplayModeValues& mode = valuesOf(values.mode);
    return buildFromTemplate(siteTemplate, siteHeadKey(values), [&] { return siteHead(values); },
                             {
                                 {"%%SiteId", htmlEscaped(values.siteIdText)},
                                 {"%%Snap", htmlEscaped(values.snap)},
                                 {"%%WidthSnap", mode.widthSnap},
                                 {"%%HeightSnap", mode.heightSnap},
                                 {"%%WidthMap", mode.widthMap},
                                 {"%%Current", htmlEscaped(values.current)},
                                 {"%%SiteName", htmlEscaped(values.siteName)},
                                 {"%%Status", values.status},
                                 {"%%CommandScripts", values.scripts.command()},
                                 {"%%Lang_ControlScripts", constant_(values.scripts.labelConstant())},
                                 {"%%CommandMode", mode.commandMode},
                                 {"%%Lang_ControlMode", constant_(mode.controlModeText)},
                             });
}

void WebPages::loadSiteTemplateForImage(const SitePageValues& values) const {
    // The result is dropped. The call only makes the template load and the fixed head be prepared,
    // throwing as a page build would when the file cannot be read. With no placeholders, this page
    // is kept as its own entry, apart from the full site page.
    preparedPage(siteTemplate, siteHeadKey(values), [&] { return siteHead(values); }, {});
}

} // namespace sentrovel
