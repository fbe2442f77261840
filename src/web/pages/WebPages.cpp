#include "WebPages.h"

namespace sentrovel {

namespace {

constexpr std::string_view logoutTemplate = "logout.html";
constexpr std::string_view indexTemplate = "index.html";
constexpr std::string_view videoTemplate = "video.html";
constexpr std::string_view siteTemplate = "site.html";

// Site names come from Monitor.ini, which another program writes: never markup here.
void appendSiteNames(std::vector<Replacement>& replacements, const SiteNames& names) {
    for (std::size_t i = 0; i < names.size(); ++i)
        replacements.emplace_back("%%SiteName" + std::to_string(i + 1), htmlEscaped(names[i]));
}

} // namespace

bool WebPages::isTemplateName(std::string_view fileName) {
    return fileName == logoutTemplate || fileName == indexTemplate || fileName == videoTemplate ||
           fileName == siteTemplate;
}

std::string WebPages::buildFromTemplate(std::string_view name,
                                        const std::vector<Replacement>& replacements) const {
    return buildPage(*templates_.load(htmlFolder_ / name), replacements);
}

Replacement WebPages::lang(const char* placeholder, const char* constant) const {
    return {placeholder, constant_(constant)};
}

std::string WebPages::buildLogoutPage() const {
    return buildFromTemplate(logoutTemplate, {{"%%Version", webPagesVersionText},
                                              lang("%%Lang_SessionClosed", "svb_HTML_SessionClosed"),
                                              lang("%%Lang_PleaseClose", "svb_HTML_PleaseClose"),
                                              lang("%%Lang_SessionEnter1", "svb_HTML_SessionEnter1"),
                                              lang("%%Lang_SessionEnter2", "svb_HTML_SessionEnter2")});
}

std::string WebPages::buildIndexPage(const IndexPageValues& values) const {
    std::vector<Replacement> replacements = {
        lang("%%Lang_User", "svb_HTML_User"),
        lang("%%Lang_Disablescripts", "svb_HTML_Disablescripts"),
        lang("%%Lang_Enablescripts", "svb_HTML_Enablescripts"),
        lang("%%Lang_Logout", "svb_HTML_Logout"),
        lang("%%Lang_Title", "svb_HTML_Title"),
        lang("%%Lang_Label", "svb_HTML_Label"),
        {"%%UserName", htmlEscaped(values.userName)},
        {"%%Version", webPagesVersionText},
        {"%%CommandScripts", values.scripts.command()},
        {"%%Lang_ControlScripts", constant_(values.scripts.labelConstant())},
    };
    appendSiteNames(replacements, values.siteNames);
    return buildFromTemplate(indexTemplate, replacements);
}

std::string WebPages::buildVideoPage(const VideoPageValues& values) const {
    std::vector<Replacement> replacements = {
        lang("%%Lang_Index", "svb_HTML_Index"),       lang("%%Lang_Snapshot", "svb_HTML_Snapshot"),
        lang("%%Lang_SeeSnaps", "svb_HTML_SeeSnaps"), lang("%%Lang_Refresh", "svb_HTML_Refresh"),
        lang("%%Lang_Logout", "svb_HTML_Logout"),     lang("%%Lang_Title", "svb_HTML_Title"),
    };
    appendSiteNames(replacements, values.siteNames);
    replacements.emplace_back("%%SiteId", htmlEscaped(values.siteIdText));
    replacements.emplace_back("%%SiteName", htmlEscaped(values.siteName));
    replacements.push_back(lang("%%Status", "svb_HTML_VideoStatus"));
    replacements.emplace_back("%%VideoURL", htmlEscaped(values.videoUrl));
    return buildFromTemplate(videoTemplate, replacements);
}

std::vector<Replacement> WebPages::siteHead(const SitePageValues& values) const {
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
    appendSiteNames(replacements, values.siteNames);
    return replacements;
}

std::string WebPages::buildSitePage(const SitePageValues& values) const {
    std::vector<Replacement> replacements = siteHead(values);
    const DisplayModeValues& mode = valuesOf(values.mode);
    replacements.insert(replacements.end(),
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
                            lang("%%Lang_Calendar", "svb_HTML_Calendar"),
                            lang("%%Lang_Hours", "svb_HTML_Hours"),
                            lang("%%Lang_Nearby", "svb_HTML_Nearby"),
                            lang("%%Lang_PrevMonth", "svb_HTML_PrevMonth"),
                            lang("%%Lang_NextMonth", "svb_HTML_NextMonth"),
                        });
    return buildFromTemplate(siteTemplate, replacements);
}

void WebPages::loadSiteTemplateForImage(const SitePageValues& values) const {
    buildFromTemplate(siteTemplate, siteHead(values));
}

} // namespace sentrovel
