// What finding its session costs a request, with 1 000 and with 100 000 live
// sessions: the server's lookup (identifier and address) and the router's
// (identifier alone), for a request with its own cookie and for one with 16
// unknown ones. The figure at 1 000 sessions is the reference; the target is
// the same time at 100 000, within noise (a list searched from end to end takes
// a hundred times longer there). What grows is memory latency: 100 000 sessions
// spread over some hundred megabytes, and a lookup's reads depend on each other.
//   bench-sessions [--sizes 1000,10000,100000] [--requests N] [--rounds N]
#include "http/SessionIdentifier.h"
#include "http/WebSessionList.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace sentrovel;
using Steady = std::chrono::steady_clock;

namespace {

struct Options {
    std::vector<std::size_t> sizes{1'000, 10'000, 100'000};
    std::size_t requests = 200'000;
    int rounds = 5;
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--sizes") {
            options.sizes.clear();
            std::stringstream list(value);
            for (std::string size; std::getline(list, size, ',');)
                options.sizes.push_back(std::stoul(size));
        } else if (name == "--requests") {
            options.requests = std::stoul(value);
        } else if (name == "--rounds") {
            options.rounds = std::stoi(value);
        } else {
            std::cerr << "usage: bench-sessions [--sizes A,B,...] [--requests N] [--rounds N]\n";
            std::exit(2);
        }
    }
    return options;
}

std::string addressOf(std::size_t number) {
    return "10." + std::to_string(number >> 16 & 255) + "." + std::to_string(number >> 8 & 255) + "." +
           std::to_string(number & 255);
}

struct Live {
    std::string id, address;
};

// Nanoseconds per request, the median of the rounds.
template <typename Request> double nanosecondsPerRequest(const Options& options, Request request) {
    std::vector<double> rounds;
    for (int round = 0; round < options.rounds; ++round) {
        const auto start = Steady::now();
        for (std::size_t i = 0; i < options.requests; ++i)
            request(i);
        rounds.push_back(std::chrono::duration<double, std::nano>(Steady::now() - start).count() /
                         static_cast<double>(options.requests));
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

struct Figures {
    double ownCookie = 0, unknownCookies = 0;
};

Figures measure(std::size_t size, const Options& options) {
    WebSessionList sessions(SystemClock::instance());
    sessions.configure(std::chrono::hours(1), size, {});
    std::vector<Live> live;
    for (std::size_t i = 0; i < size; ++i) {
        const std::string address = addressOf(i);
        live.push_back({sessions.createSession(address)->SessionID, address});
    }
    // Requests come for sessions in no particular order; their cookies are read in turn.
    std::mt19937_64 random(42);
    std::vector<Live> visitors(options.requests);
    for (Live& visitor : visitors)
        visitor = live[random() % size];
    std::vector<std::string> unknown;
    for (int i = 0; i < 16; ++i)
        unknown.push_back(newSessionId());

    std::size_t found = 0;
    Figures figures;
    figures.ownCookie = nanosecondsPerRequest(options, [&](std::size_t i) {
        const Live& visitor = visitors[i];
        found += sessions.findSession(visitor.id, visitor.address) != nullptr; // the server's lookup
        found += sessions.findSession(visitor.id, "") != nullptr;              // the router's
    });
    figures.unknownCookies = nanosecondsPerRequest(options, [&](std::size_t i) {
        (void)i;
        for (const std::string& id : unknown) {
            found += sessions.findSession(id, "192.0.2.1") != nullptr;
            found += sessions.findSession(id, "") != nullptr;
        }
    });
    if (found != 2 * options.requests * static_cast<std::size_t>(options.rounds)) {
        std::cerr << "lookups went wrong: " << found << " found\n";
        std::exit(1);
    }
    sessions.endAllSessions();
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    std::printf("%10s | %22s | %22s\n", "sessions", "own cookie ns/request", "16 unknown ns/request");
    std::vector<Figures> all;
    for (const std::size_t size : options.sizes) {
        all.push_back(measure(size, options));
        std::printf("%10zu | %22.1f | %22.1f\n", size, all.back().ownCookie, all.back().unknownCookies);
    }
    for (std::size_t i = 1; i < all.size(); ++i)
        std::printf("ratio %zu / %zu sessions: own cookie %.2f, 16 unknown %.2f (target: 1 within noise)\n",
                    options.sizes[i], options.sizes[0], all[i].ownCookie / all[0].ownCookie,
                    all[i].unknownCookies / all[0].unknownCookies);
    std::printf("(medians of %d rounds of %zu requests; each request looks its session up twice, "
                "as the server and the router do)\n",
                options.rounds, options.requests);
    return 0;
}
