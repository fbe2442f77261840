// central-sim: a stand-in for the maker's central server on loopback.
//   central-sim [--host H] [--port N] [--data DIR] [--public-ip A] [--engine-port N]
//               [--reply-address COMMAND=TEXT]... [--account NAME=PASSWORD]... [--fault COMMAND=FAULT]...
// --reply-address: the text getip or updateip (or "all") answers as the address, whatever it is,
// with the escapes \r, \n, \t, \\ and \xHH; a refusing command shows it too. Also changed while
// it runs: GET /control?command=getip&replyaddress=TEXT (percent-encoded), and
// GET /control?command=getip&seenaddress goes back to the address seen.
// --account: the web accounts an installation starts with when it first checks in.
// FAULT is none, refuse, error, mismatch, close, 500, redirect or hang; COMMAND one of
// the seven commands or "all". Faults can also be changed while it runs:
//   GET /control?command=getip&fault=hang
#include "CentralSim.h"

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

using namespace sentrovel::sim;

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) {
    stopRequested = 1;
}

[[noreturn]] void usage() {
    std::cerr
        << "Usage: central-sim [--host H] [--port N] [--data DIR] [--public-ip A] [--engine-port N]\n"
           "                   [--reply-address getip|updateip|all=TEXT]... [--account NAME=PASSWORD]...\n"
           "                   [--fault COMMAND=none|refuse|error|mismatch|close|500|redirect|hang]...\n";
    std::exit(2);
}

// "\r", "\n", "\t", "\\" and "\xHH" in a command-line value, for the bytes a shell cannot pass.
std::string unescaped(const std::string& text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            result += text[i];
            continue;
        }
        const char next = text[++i];
        if (next == 'x' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            result += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            result += next == 'r' ? '\r' : next == 'n' ? '\n' : next == 't' ? '\t' : next;
        }
    }
    return result;
}

struct Arguments {
    SimOptions options;
    std::vector<std::pair<std::string, SimFault>> faults;
    std::vector<std::pair<std::string, std::string>> replyAddresses; // in the order given: a later one wins
};

Arguments parse(int argc, char** argv) {
    Arguments arguments;
    SimOptions& o = arguments.options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            usage();
        const std::string value = argv[++i];
        if (option == "--host")
            o.host = value;
        else if (option == "--port")
            o.port = std::atoi(value.c_str());
        else if (option == "--data")
            o.dataFolder = value;
        else if (option == "--public-ip")
            o.publicIP = value;
        else if (option == "--reply-address") {
            const auto equals = value.find('=');
            if (equals == std::string::npos)
                usage();
            arguments.replyAddresses.emplace_back(value.substr(0, equals),
                                                  unescaped(value.substr(equals + 1)));
        } else if (option == "--engine-port")
            o.enginePort = std::atoi(value.c_str());
        else if (option == "--account") {
            const auto equals = value.find('=');
            if (equals == std::string::npos)
                usage();
            o.initialAccounts.push_back({value.substr(0, equals), value.substr(equals + 1)});
        } else if (option == "--fault") {
            const auto equals = value.find('=');
            const auto fault =
                equals == std::string::npos ? std::nullopt : parseSimFault(value.substr(equals + 1));
            if (!fault)
                usage();
            arguments.faults.emplace_back(value.substr(0, equals), *fault);
        } else {
            usage();
        }
    }
    return arguments;
}

} // namespace

int main(int argc, char** argv) {
    const Arguments arguments = parse(argc, argv);
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    try {
        CentralSim sim(arguments.options);
        for (const auto& [command, fault] : arguments.faults)
            sim.setFault(command, fault);
        for (const auto& [command, text] : arguments.replyAddresses)
            sim.setReplyAddress(command, text);
        sim.start();
        std::cout << "central-sim listening on " << sim.url() << std::endl;
        while (!stopRequested)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sim.stop();
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
    return 0;
}
