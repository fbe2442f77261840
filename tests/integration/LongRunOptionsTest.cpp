// The real program with the options of long runs compressed into short ones: its wall clock races
// (a day each real second here) and its log rotates at a few blocks instead of 2 MB.
#include "support/SimProcess.h"
#include "support/TempFolder.h"

#include <ctime>
#include <gtest/gtest.h>
#include <iomanip>
#include <sstream>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::accepts;
using test::EngineProcess;
using test::freePort;
using test::httpGet;
using test::waitFor;
using test::writeFile;

// yyyymmdd_hhnnss in local time, as the rotated copies are named.
std::string fileStamp(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm fields{};
    ::localtime_r(&seconds, &fields);
    std::ostringstream text;
    text << std::put_time(&fields, "%Y%m%d_%H%M%S");
    return text.str();
}

TEST(LongRunOptions, TheLogIsStampedByTheRacingClockAndRotatedAtTheSmallerSize) {
    const test::TempFolder folder;
    const fs::path data = folder.path() / "xdg/Morvena";
    const unsigned short port = freePort();
    fs::create_directories(folder.path() / "runtime");
    writeFile(data / "Installation.ini",
              "[Installation]\nInstallationId=LR-1\nCustomerId=C1\nCustomerKey=K1\n"
              "WebUser=viewer\nWebPassword=pw\nHostId=H1\n");
    writeFile(data / "Engine.ini",
              "[HTTP]\nHTTPServerPort=" + std::to_string(port) +
                  "\nAuthMode=1\n[IPCheck]\nIPCheckActive=0\nIPServer=http://127.0.0.1:9\n");
    const std::string dayAhead = fileStamp(std::chrono::system_clock::now() + 24h);
    const EngineProcess engine(EngineProcess::Options{SENTROVEL_BINARY,
                                                      folder.path() / "xdg",
                                                      folder.path() / "runtime",
                                                      {"--clock-rate", "86400", "--log-rotate-kb", "1"},
                                                      {},
                                                      {}});
    ASSERT_TRUE(waitFor([&] { return accepts(port); }));

    // Each visitor without a cookie starts a session, and the log says so.
    std::uintmax_t largestCopy = 0;
    std::string newestCopy;
    const bool rotatedADayLater = waitFor(
        [&] {
            httpGet(port, "/index.html");
            for (const auto& entry : fs::directory_iterator(data / "Logs")) {
                const std::string name = entry.path().filename().string();
                if (!name.starts_with("Log-Engine_"))
                    continue;
                largestCopy = std::max(largestCopy, entry.file_size());
                newestCopy = std::max(newestCopy, name.substr(11, 15));
            }
            return newestCopy > dayAhead;
        },
        60s);
    EXPECT_TRUE(rotatedADayLater) << "newest rotated copy " << newestCopy << ", a day ahead " << dayAhead;
    // Rotated past 1152 bytes (9 blocks of 128), with the line that got it there.
    EXPECT_GE(largestCopy, 1152u);
    EXPECT_LT(largestCopy, 1152u + 512);
}

} // namespace
} // namespace sentrovel
