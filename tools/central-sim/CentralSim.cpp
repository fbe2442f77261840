/*
 * Simulates a central registration service over HTTP. Commands arrive as GET /trk-update.php and
 * are answered from an installation store; / shows the installations page, and /control sets
 * per-command faults or forced reply addresses. handleCommand journals each request, lets an
 * injected fault take over, checks the parameters and passes the rest to answer(), which updates
 * one installation record. mutex_ guards the faults, reply addresses, journal and stopping flag
 * shared by the control route, the server's handler threads and stop(). Commands are served only
 * after start().
 */
#include "CentralSim.h"

#include "InstallationsPage.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <httplib.h>
#include <stdexcept>

namespace sentrovel::sim {

namespace {

const char* const textType = "text/html";

// Local time as year-month-day hour:minute:second, stored as an installation's last-seen text.
std::string nowText() {
    const std::time_t now = std::time(nullptr);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    return text;
}

// Code '202 ::', words 'IP updated' and address A give CRLF, then '202 :: IP updated
// <PublicIP>A</PublicIP>', then CRLF.
std::string addressReply(const char* code, const char* words, const std::string& address) {
    return std::string("\r\n") + code + " " + words + " <PublicIP>" + address + "</PublicIP>\r\n";
}

// Each account adds a leading space and Name/Pass tags. No accounts give an empty string, so
// getusers then answers just '203 :: Users'.
std::string accountRecords(const std::vector<SimAccount>& accounts) {
    std::string records;
    for (const auto& account : accounts)
        records += " <Name>" + account.name + "</Name><Pass>" + account.password + "</Pass>";
    return records;
}

std::vector<SimAccount>::iterator findAccount(Installation& installation, const std::string& name) {
    return std::find_if(installation.accounts.begin(), installation.accounts.end(),
                        [&](const SimAccount& account) { return account.name == name; });
}

} // namespace

CentralSim::CentralSim(SimOptions options)
    : options_(std::move(options)), store_(options_.dataFolder, options_.initialAccounts),
      server_(std::make_unique<httplib::Server>()) {
    server_->Get("/trk-update.php", [this](const httplib::Request& request, httplib::Response& response) {
        handleCommand(request, response);
    });
    server_->Get("/", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(installationsPage(store_.all(), options_.enginePort),
                             "text/html; charset=utf-8");
    });
    server_->Get("/control", [this](const httplib::Request& request, httplib::Response& response) {
        // Either parameter selects the reply-address form. replyaddress sets a forced address;
        // seenaddress alone clears it, so replies use the address the request came from again.
        if (request.has_param("replyaddress") || request.has_param("seenaddress")) {
            setReplyAddress(request.get_param_value("command"),
                            request.has_param("replyaddress")
                                ? std::optional<std::string>(request.get_param_value("replyaddress"))
                                : std::nullopt);
            response.set_content("ok\n", "text/plain");
            return;
        }
        // A fault text that parseSimFault does not map is answered with 400, and no fault changes.
        const auto fault = parseSimFault(request.get_param_value("fault"));
        if (!fault) {
            response.status = 400;
            response.set_content("unknown fault\n", "text/plain");
            return;
        }
        setFault(request.get_param_value("command"), *fault);
        response.set_content("ok\n", "text/plain");
    });
}

CentralSim::~CentralSim() {
    stop();
}

int CentralSim::start() {
    // Port 0 binds any free port and returns it. A fixed port either binds or yields -1, which
    // throws below.
    port_ = options_.port == 0 ? server_->bind_to_any_port(options_.host)
                               : (server_->bind_to_port(options_.host, options_.port) ? options_.port : -1);
    if (port_ <= 0)
        throw std::runtime_error("central-sim: cannot listen on " + options_.host + ":" +
                                 std::to_string(options_.port));
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop before the loop runs would be missed and leave the thread serving for ever.
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
}

void CentralSim::stop() {
    {
        std::lock_guard lock(mutex_);
        // Setting stopping_ under the lock and then notifying releases every handler held in
        // waitWhileHanging, so server_->stop() and the join do not wait on a hung request.
        stopping_ = true;
    }
    faultChanged_.notify_all();
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

std::string CentralSim::url() const {
    return "http://" + options_.host + ":" + std::to_string(port_);
}

void CentralSim::setFault(const std::string& command, SimFault fault) {
    {
        std::lock_guard lock(mutex_);
        // 'all' sets the fault on each name in simCommands; any other text, known or not, gets its
        // own entry.
        if (command == "all") {
            for (const auto name : simCommands)
                faults_[std::string(name)] = fault;
        } else {
            faults_[command] = fault;
        }
    }
    // Requests held by "hang" are let go once their command stops hanging.
    faultChanged_.notify_all();
}

void CentralSim::setReplyAddress(const std::string& command, std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    // Only getip and updateip carry an address. 'all' sets or clears both, and any other command
    // touches neither.
    for (const std::string name : {"getip", "updateip"}) {
        if (command != name && command != "all")
            continue;
        if (text)
            replyAddresses_[name] = *text;
        else
            replyAddresses_.erase(name);
    }
}

std::optional<std::string> CentralSim::replyAddressOf(const std::string& command) const {
    std::lock_guard lock(mutex_);
    const auto found = replyAddresses_.find(command);
    return found == replyAddresses_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

SimFault CentralSim::faultOf(const std::string& command) const {
    std::lock_guard lock(mutex_);
    const auto found = faults_.find(command);
    // A command never given a fault has none.
    return found == faults_.end() ? SimFault::None : found->second;
}

std::vector<std::string> CentralSim::journal() const {
    std::lock_guard lock(mutex_);
    return journal_;
}

void CentralSim::note(const std::string& command, const httplib::Request& request) {
    std::string entry = command;
    // Only name and pass are journaled next to the command, e.g. 'adduser name=a pass=b'.
    for (const char* name : {"name", "pass"})
        if (request.has_param(name))
            entry += std::string(" ") + name + "=" + request.get_param_value(name);
    std::lock_guard lock(mutex_);
    journal_.push_back(entry);
}

std::string CentralSim::seenAddress(const httplib::Request& request) const {
    // A configured publicIP replaces the peer's address in every reply and record.
    return options_.publicIP.empty() ? request.remote_addr : options_.publicIP;
}

void CentralSim::handleCommand(const httplib::Request& request, httplib::Response& response) {
    const std::string command = request.get_param_value("command");
    // Journaled before any fault applies, so hung, refused and rejected requests still show in the
    // journal.
    note(command, request);
    SimFault fault = faultOf(command);
    if (fault == SimFault::Hang) {
        waitWhileHanging(command);
        fault = faultOf(command); // still hanging: the simulator stops
    }
    // Hang here means waitWhileHanging returned because the simulator is stopping; applyFault's
    // default then answers 503.
    if (fault == SimFault::Hang || fault == SimFault::Close || fault == SimFault::Status500 ||
        fault == SimFault::Redirect) {
        applyFault(fault, command, response);
        return;
    }
    if (fault == SimFault::Refuse) {
        const auto address = replyAddressOf(command);
        // Refuse keeps code 100 and appends the forced address only when one is set.
        response.set_content("100 :: Request refused" +
                                 (address ? " <PublicIP>" + *address + "</PublicIP>" : "") + "\r\n",
                             textType);
        return;
    }
    // Values are kept one per line in the installation files: a line break in one would corrupt them.
    const bool controlCharacter =
        std::any_of(request.params.begin(), request.params.end(), [](const auto& param) {
            return std::any_of(param.second.begin(), param.second.end(),
                               [](unsigned char c) { return c < 32 || c == 127; });
        });
    if (controlCharacter) {
        response.set_content("400 :: Control character in a value\r\n", textType);
        return;
    }
    // license, customer and key only have to be present; their values are not checked here.
    if (!request.has_param("license") || !request.has_param("customer") || !request.has_param("key")) {
        response.set_content("400 :: Installation not identified\r\n", textType);
        return;
    }
    response.set_content(answer(command, request), textType);
}

void CentralSim::applyFault(SimFault fault, const std::string& command, httplib::Response& response) {
    switch (fault) {
    case SimFault::Close:
        // Promises more than it sends, then drops the connection.
        response.set_content_provider(4096, textType,
                                      [command](std::size_t, std::size_t, httplib::DataSink& sink) {
                                          const std::string start = "\r\n201 :: partial reply to " + command;
                                          sink.write(start.data(), start.size());
                                          return false;
                                      });
        break;
    case SimFault::Status500:
        response.status = 500;
        response.set_content("Internal Server Error\r\n", "text/plain");
        break;
    case SimFault::Redirect:
        response.set_redirect("/moved/trk-update.php", 302);
        break;
    // Reached by Hang while stopping and by any fault not listed above.
    default:
        response.status = 503;
        break;
    }
}

void CentralSim::waitWhileHanging(const std::string& command) {
    std::unique_lock lock(mutex_);
    // The predicate is checked again after each notify from setFault or stop, so a spurious wakeup
    // keeps waiting.
    faultChanged_.wait(lock, [&] { return stopping_ || faults_[command] != SimFault::Hang; });
}

std::string CentralSim::answer(const std::string& command, const httplib::Request& request) {
    const std::string license = request.get_param_value("license");
    const std::string name = request.get_param_value("name");
    const std::string pass = request.get_param_value("pass");
    // Of the faults, only Error and Mismatch get this far; handleCommand has already answered the
    // others.
    const bool error = faultOf(command) == SimFault::Error;
    const bool mismatch = faultOf(command) == SimFault::Mismatch;
    const std::string seen = seenAddress(request);
    const std::optional<std::string> forced = replyAddressOf(command);
    // The lambda's return value is the reply text, and its changes are made to the installation
    // found by license in the store.
    return store_.update(license, [&](Installation& inst) -> std::string {
        inst.customer = request.get_param_value("customer");
        inst.lastSeen = nowText();
        if (command == "getip") {
            inst.accessKey = request.get_param_value("accesskey");
            if (error)
                return "\r\n302 :: <PublicIP></PublicIP>\r\n";
            if (forced)
                return addressReply("302 ::", "IP changed", *forced);
            // getip compares the stored address with the seen one: 201 when they match, 302 with
            // the seen address otherwise. The stored address itself changes only on updateip.
            return inst.publicIP == seen ? addressReply("201 ::", "IP unchanged", seen)
                                         : addressReply("302 ::", "IP changed", seen);
        }
        if (command == "updateip") {
            // The seen address and the other fields are stored even under Error or a forced
            // address; only the reply differs.
            inst.publicIP = seen;
            inst.localIP = request.get_param_value("localip");
            inst.hostId = request.get_param_value("licenseid");
            inst.version = request.get_param_value("version");
            if (error)
                return "\r\n202 :: IP updated\r\n";
            if (forced)
                return addressReply("202 ::", "IP updated", *forced);
            // Mismatch replies with a fixed address instead of the seen one, while the record
            // keeps the seen one.
            return addressReply("202 ::", "IP updated", mismatch ? "198.51.100.99" : seen);
        }
        if (command == "getusers")
            return error ? "203 :: no records" : "203 :: Users" + accountRecords(inst.accounts);
        // The remaining commands look the account up by name, which is empty when the request has
        // no name parameter.
        const auto account = findAccount(inst, name);
        const bool exists = account != inst.accounts.end();
        if (command == "testuser")
            return !exists && !error ? "207 : Name available" : "407 :: Name in use";
        if (command == "adduser") {
            // Duplicate or empty names are refused, and so is any add while Error is set.
            if (exists || name.empty() || error)
                return "405 :: User not added";
            inst.accounts.push_back({name, pass});
            return "205 :: User added";
        }
        if (command == "edituser") {
            if (!exists || error)
                return "406 :: User not edited";
            account->password = pass;
            return "206 :: User edited";
        }
        if (command == "deluser") {
            if (!exists || error)
                return "404 :: User not deleted";
            inst.accounts.erase(account);
            return "204 :: User deleted";
        }
        // An unknown command has still updated customer and lastSeen above.
        return "400 :: Unknown command";
    });
}

} // namespace sentrovel::sim
