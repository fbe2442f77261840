// central-sim: a stand-in for the maker's central server on loopback.
//   central-sim [--host H] [--port N] [--data DIR] [--public-ip A] [--engine-port N]
//               [--account NAME=PASSWORD]... [--fault COMMAND=FAULT]...
// --account: the web accounts an installation starts with when it first checks in.
// FAULT is none, refuse, error, mismatch, close, 500, redirect or hang; COMMAND one of
// the seven commands or "all". Faults can also be changed while it runs:
//   GET /control?command=getip&fault=hang
#include "CentralSim.h"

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
           "                   [--fault COMMAND=none|refuse|error|mismatch|close|500|redirect|hang]...\n";
    std::exit(2);
}

struct Arguments {
    SimOptions options;
    std::vector<std::pair<std::string, SimFault>> faults;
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
        else if (option == "--engine-port")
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
