/*
 * Builds the HTML page "/" as one string: a table row per installation with each value
 * HTML-escaped, and a last cell of links built by engineLink. engineLink percent-encodes the user
 * name, and the whole link is then HTML-escaped again before it goes into an href, so its "&"
 * becomes "&amp;".
 */
#include "InstallationsPage.h"

#include <cctype>

namespace sentrovel::sim {

namespace {

std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A query value as a browser sends it: unreserved characters as they are, the rest as %XX.
std::string queryValue(const std::string& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // Example: a space, 0x20, gives hex[2] and then hex[0], so "a b" becomes "a%20b".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string cell(const std::string& text) {
    return "<td>" + escaped(text) + "</td>";
}

std::string linksOf(const Installation& installation, int enginePort) {
    // Without an access key or a public address no link can be built yet.
    if (installation.accessKey.empty() || installation.publicIP.empty())
        return "<td>not checked in yet</td>";
    std::vector<std::string> users;
    for (const auto& account : installation.accounts)
        users.push_back(account.name);
    // An installation with no web accounts still gets one link, as "guest".
    if (users.empty())
        users.push_back("guest");
    std::string links = "<td>";
    for (const auto& user : users) {
        const std::string link = engineLink(installation, user, enginePort);
        links += "<a href=\"" + escaped(link) + "\">" + escaped(user) + "</a> ";
    }
    return links + "</td>";
}

} // namespace

std::string engineLink(const Installation& installation, const std::string& user, int enginePort) {
    std::string link = "http://" + installation.publicIP;
    if (enginePort != 80)
        link += ":" + std::to_string(enginePort);
    // Only the user name is percent-encoded; the access key goes in as stored.
    return link + "/index.html?accesskey=" + installation.accessKey + "&user=" + queryValue(user);
}

std::string installationsPage(const std::vector<Installation>& installations, int enginePort) {
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Central server "
                       "simulator</title></head>\n<body><h1>Installations</h1>\n";
    // An empty list gives a short page with no table at all.
    if (installations.empty())
        return page + "<p>No installation has checked in yet.</p></body></html>\n";
    page += "<table border=\"1\"><tr><th>License</th><th>Customer</th><th>Public IP</th><th>Local IP</th>"
            "<th>Host</th><th>Version</th><th>Access key</th><th>Last seen</th><th>Open as</th></tr>\n";
    for (const auto& inst : installations) {
        page += "<tr>" + cell(inst.license) + cell(inst.customer) + cell(inst.publicIP) + cell(inst.localIP) +
                cell(inst.hostId) + cell(inst.version) + cell(inst.accessKey) + cell(inst.lastSeen) +
                linksOf(inst, enginePort) + "</tr>\n";
    }
    return page + "</table></body></html>\n";
}

} // namespace sentrovel::sim
