#pragma once

#include "InstallationStore.h"
#include "SimFault.h"

#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace sentrovel::sim {

struct SimOptions {
    std::string host = "127.0.0.1";
    int port = 8099; // 0: any free port
    std::filesystem::path dataFolder = "central-sim-data";
    std::string publicIP;                    // empty: the address the engine is seen at
    int enginePort = 80;                     // the engines' web port, for the links of the page "/"
    std::vector<SimAccount> initialAccounts; // of an installation seen for the first time
};

// A stand-in for the maker's central server: "/trk-update.php" answers the
// seven commands in the central server's reply grammar, "/" lists the
// installations with the links remote users follow, and faults can be set
// per command ("/control?command=getip&fault=hang" or setFault).
class CentralSim {
public:
    explicit CentralSim(SimOptions options);
    ~CentralSim();
    CentralSim(const CentralSim&) = delete;
    CentralSim& operator=(const CentralSim&) = delete;

    // Binds and serves on a thread of its own; returns the port it listens on.
    int start();
    void stop();
    int port() const { return port_; }
    std::string url() const;

    void setFault(const std::string& command, SimFault fault);
    // The text a command (getip, updateip or "all") puts between its address tags, whatever it
    // is, to try the engine with a hostile answer ("/control?command=getip&replyaddress=...");
    // none: the address seen again ("/control?command=getip&seenaddress").
    void setReplyAddress(const std::string& command, std::optional<std::string> text);
    // Every command received, in order, as "command name=... pass=..." (the values that were present).
    std::vector<std::string> journal() const;
    InstallationStore& store() { return store_; }

private:
    void handleCommand(const httplib::Request& request, httplib::Response& response);
    std::string answer(const std::string& command, const httplib::Request& request);
    void applyFault(SimFault fault, const std::string& command, httplib::Response& response);
    // Holds a request until the simulator stops or the command no longer hangs.
    void waitWhileHanging(const std::string& command);
    std::string seenAddress(const httplib::Request& request) const;
    SimFault faultOf(const std::string& command) const;
    std::optional<std::string> replyAddressOf(const std::string& command) const;
    void note(const std::string& command, const httplib::Request& request);

    SimOptions options_;
    InstallationStore store_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable faultChanged_;
    bool stopping_ = false;
    std::map<std::string, SimFault> faults_;
    std::map<std::string, std::string> replyAddresses_;
    std::vector<std::string> journal_;
};

} // namespace sentrovel::sim
