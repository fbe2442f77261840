#pragma once

#include "support/EngineProcess.h"
#include "support/FreePort.h"
#include "support/HttpReply.h"

#include <gtest/gtest.h>
#include <regex>

namespace sentrovel::test {

// The path and query of a link to the engine ("http://host:port/index.html?..." → "/index.html?...").
inline std::string targetOf(const std::string& link) {
    return link.substr(link.find('/', std::string("http://").size()));
}

inline bool accepts(unsigned short port) {
    try {
        WireClient probe(port);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

// The central-server simulator program, beside the engine in the build tree, on a free loopback port.
class SimProcess {
public:
    SimProcess(const std::filesystem::path& data, std::vector<std::string> extra) {
        std::vector<std::string> arguments = {
            (std::filesystem::path(SENTROVEL_BINARY).parent_path() / "central-sim").string(), "--port",
            std::to_string(port_), "--data", data.string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ);
        waitFor([this] { return accepts(port_); });
    }
    ~SimProcess() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Its control page, while it runs: a query such as "command=getip&fault=hang".
    Reply control(const std::string& query) const { return httpGet(port_, "/control?" + query); }
    // Through its control page, while it runs: "getip", "hang", say.
    void setFault(const std::string& command, const std::string& fault) const {
        control("command=" + command + "&fault=" + fault);
    }

    // The first link its page "/" offers to an installation's web site; empty before the first check-in.
    std::string engineLink() const {
        const std::string page = httpGet(port_, "/").body;
        std::smatch found;
        if (!std::regex_search(page, found, std::regex("href=\"(http://[^\"]*accesskey=[^\"]*)\"")))
            return {};
        return std::regex_replace(found[1].str(), std::regex("&amp;"), "&");
    }
    // That link once the engine has checked in; empty, and a failed expectation, when it never does.
    std::string engineLinkAfterCheckIn() const {
        std::string link;
        EXPECT_TRUE(waitFor([&] { return !(link = engineLink()).empty(); }));
        return link;
    }

private:
    unsigned short port_ = freePort();
    pid_t pid_ = -1;
};

} // namespace sentrovel::test
