#pragma once

#include "DisplayMode.h"
#include "PageTemplate.h"
#include "TemplateCache.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace sentrovel {

// The attribute that makes the site page run its set-up script once loaded.
inline constexpr const char* scriptsOnloadText = " onload=\"svf_setup()\"";

using SiteNames = std::array<std::string, 4>; // sites 1 to 4

// The language's tag for the pages' lang attribute ("fr-FR").
using LanguageTagLookup = std::function<std::string()>;
// A number that moves whenever the language's texts (and so its tag) change.
using TextsVersionLookup = std::function<std::uint64_t()>;

// How a visitor gets in, so the page that ends a session shows the way back that works: a fresh
// link from the central server (access keys) or the installation's own address (local accounts).
enum class LoginWay { AccessKey, Account };

// Texts the pages carry beyond their fixed tables: "%%Lang_" + name takes the constant
// "svb_HTML_" + name; the script's texts, named here, come in one block, "%%ScriptTexts".
std::span<const char* const> scriptTextNames();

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
// Templates are read through a cache: only a changed file is read again. A page's language texts
// are looked up when the page is first made and again only once their version moves.
class WebPages {
public:
    // Texts come in the encoding the pages are sent in (UTF-8); the tag defaults to "en-US".
    // Without a version, the texts are looked up for every page.
    WebPages(std::filesystem::path htmlFolder, ConstantLookup constant, LanguageTagLookup languageTag = {},
             TextsVersionLookup textsVersion = {})
        : htmlFolder_(std::move(htmlFolder)), constant_(std::move(constant)),
          languageTag_(std::move(languageTag)), textsVersion_(std::move(textsVersion)) {}

    std::string buildLogoutPage(LoginWay way) const;
    std::string buildIndexPage(const IndexPageValues& values) const;
    std::string buildVideoPage(const VideoPageValues& values) const;
    std::string buildSitePage(const SitePageValues& values) const;
    // The first twenty replacements of the site page: all that an image request needs.
    void loadSiteTemplateForImage(const SitePageValues& values) const;

    const std::filesystem::path& htmlFolder() const { return htmlFolder_; }
    // Whether a file name (without folders) is one of the four page templates.
    static bool isTemplateName(std::string_view fileName);

private:
    // The replacements that change only with the language, the site names or a few switches
    // (fixed, made only when the key besides the language moves) come first and are applied once
    // per change; those of the request follow.
    std::string buildFromTemplate(std::string_view name, TemplateCache::FixedKey key,
                                  const TemplateCache::FixedReplacements& fixed,
                                  const std::vector<Replacement>& perRequest) const;
    std::shared_ptr<const PreparedPage> preparedPage(std::string_view name, TemplateCache::FixedKey key,
                                                     const TemplateCache::FixedReplacements& fixed,
                                                     const std::vector<Replacement>& perRequest) const;
    Replacement lang(const char* placeholder, const char* constant) const;
    std::vector<Replacement> commonTexts() const;
    std::vector<Replacement> siteHead(const SitePageValues& values) const;
    // What the site page's head is made of besides the language.
    static TemplateCache::FixedKey siteHeadKey(const SitePageValues& values);

    std::filesystem::path htmlFolder_;
    ConstantLookup constant_;
    LanguageTagLookup languageTag_;
    TextsVersionLookup textsVersion_;
    mutable std::atomic<std::uint64_t> unversionedBuilds_{0}; // without a version: each page its own
    mutable TemplateCache templates_; // a cache: building a page changes nothing a caller sees
};

} // namespace sentrovel
