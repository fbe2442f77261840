// central-sim: a stand-in for the maker's central server on loopback.
//   central-sim [--host H] [--port N] [--data DIR] [--public-ip A] [--engine-port N]
//               [--fault COMMAND=FAULT]...
// FAULT is none, refuse, error, mismatch, close, 500, redirect or hang; COMMAND one of
// the seven commands or "all". Faults can also be changed while it runs:
//   GET /control?command=getip&fault=hang
#include "CentralSim.h"

#include <csignal>
#include <cstdlib>
#include <iostream>

using namespace sentrovel::sim;

namespace {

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
        else if (option == "--fault") {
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
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked before the server threads start, so only sigwait below receives them.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    try {
        CentralSim sim(arguments.options);
        for (const auto& [command, fault] : arguments.faults)
            sim.setFault(command, fault);
        sim.start();
        std::cout << "central-sim listening on " << sim.url() << std::endl;
        int received = 0;
        sigwait(&stopSignals, &received);
        sim.stop();
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
    return 0;
}
