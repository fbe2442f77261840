#include "support/EngineProcess.h"
#include "support/SimProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;
using test::EngineProcess;
using test::readFile;
using test::SimProcess;
using test::TempFolder;
using test::waitFor;
using test::writeFile;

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
