#pragma once

#include "DisplayMode.h"
#include "PageTemplate.h"
#include "TemplateCache.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace sentrovel {

inline constexpr const char* webPagesVersionText = "1.10";
// The attribute that makes the site page run its set-up script once loaded.
inline constexpr const char* scriptsOnloadText = " onload=\"svf_setup()\"";

using SiteNames = std::array<std::string, 4>; // sites 1 to 4

// What the scripts switch puts on a page: the command that turns it the
// other way and that command's label.
struct ScriptsControl {
    bool scriptsOn = true;
    std::string command() const { return scriptsOn ? "disablescripts" : "enablescripts"; }
    std::string labelConstant() const {
        return scriptsOn ? "svb_HTML_Disablescripts" : "svb_HTML_Enablescripts";
    }
};

// Every text from outside (the request, Monitor.ini, snapshot names, the public
// address) is kept as it came and HTML-escaped when inserted.
struct IndexPageValues {
    std::string userName; // as received
    ScriptsControl scripts;
    SiteNames siteNames;
};

struct VideoPageValues {
    SiteNames siteNames;
    std::string siteIdText; // the "index" parameter as received
    std::string siteName;
    std::string videoUrl;
};

struct SitePageValues {
    ScriptsControl scripts;
    SiteNames siteNames;
    std::string siteIdText; // as received
    std::string snap;       // image name of the position
    DisplayMode mode = DisplayMode::Snaps;
    std::string current; // time stamp or live marker, taken from a file name
    std::string siteName;
    std::string status;
};

// The four pages, each built from its template in the HTML folder with its
// replacements in their fixed order (numbered site names before the plain one).
// Templates are read through a cache: only a changed file is read again.
class WebPages {
public:
    WebPages(std::filesystem::path htmlFolder, ConstantLookup constant)
        : htmlFolder_(std::move(htmlFolder)), constant_(std::move(constant)) {}

    std::string buildLogoutPage() const;
    std::string buildIndexPage(const IndexPageValues& values) const;
    std::string buildVideoPage(const VideoPageValues& values) const;
    std::string buildSitePage(const SitePageValues& values) const;
    // The first twenty replacements of the site page: all that an image request needs.
    void loadSiteTemplateForImage(const SitePageValues& values) const;

    const std::filesystem::path& htmlFolder() const { return htmlFolder_; }
    // Whether a file name (without folders) is one of the four page templates.
    static bool isTemplateName(std::string_view fileName);

private:
    std::string buildFromTemplate(std::string_view name, const std::vector<Replacement>& replacements) const;
    Replacement lang(const char* placeholder, const char* constant) const;
    std::vector<Replacement> siteHead(const SitePageValues& values) const;

    std::filesystem::path htmlFolder_;
    ConstantLookup constant_;
    mutable TemplateCache templates_; // a cache: building a page changes nothing a caller sees
};

} // namespace sentrovel
