/*
 * Reads and writes the site names in the monitor's ini file and announces a rename through a
 * message file. readSiteNames keeps only each site section's name key, writeSiteNames writes every
 * site section with just that key in CRLF lines, and renameSite joins the two before dropping the
 * message.
 */
#include "MonitorIni.h"

#include "AtomicFile.h"

#include <chrono>
#include <fstream>
#include <stdexcept>

namespace sentrovel::sim {

namespace {

std::string trimmed(std::string text) {
    // Carriage returns count as space, so CRLF files read the same.
    const auto first = text.find_first_not_of(" \t\r");
    const auto last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

} // namespace

SiteNames readSiteNames(const std::filesystem::path& folder) {
    SiteNames names;
    std::ifstream in(folder / monitor::monitorIniName, std::ios::binary);
    int site = 0;
    for (std::string line; std::getline(in, line);) {
        line = trimmed(line);
        if (line.starts_with('[')) {
            // Any other section sets site to 0, so keys under it, and keys before the first
            // section, are ignored.
            site = 0;
            for (int n = 1; n <= monitor::siteCount; ++n)
                if (line == "[" + monitor::siteSection(n) + "]")
                    site = n;
        } else if (const auto equals = line.find('=');
                   site > 0 && equals != std::string::npos &&
                   trimmed(line.substr(0, equals)) == monitor::siteNameKey) {
            // A later name key in the same section wins.
            names[std::size_t(site - 1)] = trimmed(line.substr(equals + 1));
        }
    }
    return names;
}

void writeSiteNames(const std::filesystem::path& folder, const SiteNames& names) {
    std::string text;
    for (int site = 1; site <= monitor::siteCount; ++site)
        text += "[" + monitor::siteSection(site) + "]\r\n" + monitor::siteNameKey + "=" +
                names[std::size_t(site - 1)] + "\r\n";
    writeFileAtomically(folder / monitor::monitorIniName, text);
}

void renameSite(const std::filesystem::path& iniFolder, const std::filesystem::path& messagesFolder, int site,
                const std::string& name) {
    if (site < 1 || site > monitor::siteCount)
        throw std::invalid_argument("site must be 1 to " + std::to_string(monitor::siteCount));
    if (name.find_first_of("\r\n") != std::string::npos)
        throw std::invalid_argument("a site name is one line");
    SiteNames names = readSiteNames(iniFolder);
    names[std::size_t(site - 1)] = name;
    writeSiteNames(iniFolder, names);
    // The steady clock count gives the message file of each rename a new name.
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string file = monitor::messageFilePrefix + std::to_string(site) + "-" + std::to_string(stamp) +
                             monitor::messageFileSuffix;
    // The message is written after the ini file, so the new name is already in place when it
    // appears.
    writeFileAtomically(messagesFolder / file, std::string(monitor::messageKey) + "=" +
                                                   monitor::changeSiteNameMessage(site) + "\r\n");
}

} // namespace sentrovel::sim
