// The engine's HTTP layer serving a folder with the plain file handler, for the
// comparison with nginx: the same listener, connection threads, request loop and
// reply writing as the engine, without the page router's logins in the way.
//   http_bench_server <port> <folder>
#include "web/server/HtmlFolderHandler.h"
#include "web/server/HttpServer.h"

#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <iostream>

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void requestStop(int) {
    stopRequested = 1;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "Usage: http_bench_server <port> <folder>\n";
        return 2;
    }
    QCoreApplication application(argc, argv);
    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    sentrovel::MainThreadSync mainThread;
    sentrovel::HtmlFolderHandler files(argv[2]);
    sentrovel::HttpServer server(mainThread, sentrovel::SystemClock::instance());
    server.setRequestHandler(files);
    sentrovel::HttpServerConfig config;
    config.DefaultPort = static_cast<unsigned short>(std::atoi(argv[1]));
    try {
        server.start(config);
    } catch (const std::exception& error) {
        std::cerr << "Cannot listen on port " << argv[1] << ": " << error.what() << "\n";
        return 1;
    }
    QTimer stopCheck;
    stopCheck.callOnTimeout([&] {
        if (stopRequested)
            QCoreApplication::quit();
    });
    stopCheck.start(100);
    QCoreApplication::exec();
    server.stop();
    return 0;
}
