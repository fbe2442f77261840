#include "support/EngineProcess.h"
#include "support/TempFolder.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;
using test::EngineProcess;
using test::readFile;
using test::TempFolder;
using test::waitFor;
using test::writeFile;

// A loopback port nobody listens on at this moment.
int freePort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

bool accepts(int port) {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return connected;
}

// The central-server simulator program, beside the engine in the build tree.
class SimProcess {
public:
    SimProcess(const fs::path& data, std::vector<std::string> extra) : port_(freePort()) {
        std::vector<std::string> arguments = {
            (fs::path(SENTROVEL_BINARY).parent_path() / "central-sim").string(), "--port",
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

private:
    int port_;
    pid_t pid_ = -1;
};

class CentralCheckout : public ::testing::Test {
protected:
    fs::path data() const { return sandbox.path() / "xdg/Morvena"; }
    std::string logText() const { return readFile(data() / "Logs/Log-Engine.txt"); }
    bool logged(const std::string& text) const { return logText().find(text) != std::string::npos; }

    std::unique_ptr<EngineProcess> launch(const SimProcess& sim, const std::string& ipCheck) {
        fs::create_directories(sandbox.path() / "runtime");
        writeFile(data() / "Installation.ini",
                  "[Installation]\nInstallationId=I1\nCustomerId=C1\nCustomerKey=K1\n"
                  "WebUser=viewer\nWebPassword=pw\nHostId=H1\n");
        writeFile(data() / "Engine.ini",
                  "[HTTP]\nHTTPServerActive=0\n[IPCheck]\nIPServer=" + sim.url() + "\n" + ipCheck);
        return std::make_unique<EngineProcess>(
            EngineProcess::Options{SENTROVEL_BINARY,
                                   sandbox.path() / "xdg",
                                   sandbox.path() / "runtime",
                                   {"--message-poll-ms", "100", "--ip-period-floor-ms", "100"},
                                   {}});
    }

    TempFolder sandbox;
};

TEST_F(CentralCheckout, EngineChecksInAndKeepsChecking) {
    SimProcess sim(sandbox.path() / "sim", {});
    auto engine = launch(sim, "IPCheckPeriod=300\nIPCheckUpdatePeriod=400\n");
    ASSERT_TRUE(waitFor([this] { return logged("LOG: Public IP 127.0.0.1 remains unchanged"); }));
    const std::string text = logText();
    for (const char* line : {"LOG: Loading server web users ...", "LOG: Checking IP ...",
                             "LOG: Public IP is 127.0.0.1", "LOG: Updating public IP ...",
                             "LOG: Public IP updated to 127.0.0.1", "LOG: Next checkout in 400 ms"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    engine->signal(SIGTERM);
    EXPECT_EQ(engine->waitForExit(), 0);
    const std::string record = readFile(sandbox.path() / "sim/I1.txt");
    EXPECT_NE(record.find("version\t1.00.043"), std::string::npos) << record;
    EXPECT_NE(record.find("hostid\tH1"), std::string::npos) << record;
}

TEST_F(CentralCheckout, CloseDuringAHangingCheckEndsPromptlyAndSilently) {
    SimProcess sim(sandbox.path() / "sim", {"--fault", "getip=hang"});
    auto engine = launch(sim, "");
    ASSERT_TRUE(waitFor([this] { return logged("LOG: Checking IP ..."); }));
    const auto closing = std::chrono::steady_clock::now();
    engine->signal(SIGTERM);
    ASSERT_EQ(engine->waitForExit(std::chrono::seconds(5)), 0) << "the request in flight is cut";
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(3));
    const std::string text = logText();
    EXPECT_NE(text.find("LOG: Closing application"), std::string::npos);
    EXPECT_EQ(text.find("Exception raised when checking IP"), std::string::npos);
    EXPECT_EQ(text.find("Next checkout in"), std::string::npos);
}

} // namespace
} // namespace sentrovel
