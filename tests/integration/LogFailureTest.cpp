// The real program with a log file that cannot be written: it goes on serving
// pages and checking its address, says so once, and writes whole lines again
// once the file takes them.
#include "support/LogLines.h"
#include "support/SimProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::EngineProcess;
using test::expectWholeLogLines;
using test::freePort;
using test::httpGet;
using test::occurrences;
using test::readFile;
using test::TempFolder;
using test::waitFor;
using test::writeFile;

// A log folder with little room: a tmpfs of its own, or, where mounting is not
// allowed, a file size limit on the engine (which its writes meet as EFBIG).
class SmallDisk {
public:
    SmallDisk(const fs::path& folder, std::size_t room) : folder_(folder), room_(room) {
        fs::create_directories(folder);
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
        if (mounted_)
            writeFile(folder / "filler", std::string(64 * 1024 - room, 'f'));
    }
    ~SmallDisk() {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    // Without a tmpfs the engine is started with the limit, inherited through the spawn.
    template <typename Spawn> auto start(Spawn spawn) {
        if (mounted_)
            return spawn();
        rlimit original{};
        ::getrlimit(RLIMIT_FSIZE, &original);
        rlimit limited = original;
        limited.rlim_cur = room_;
        std::signal(SIGXFSZ, SIG_IGN); // kept ignored across exec: a write past the limit fails instead
        ::setrlimit(RLIMIT_FSIZE, &limited);
        auto process = spawn();
        ::setrlimit(RLIMIT_FSIZE, &original);
        return process;
    }
    void makeRoom(pid_t engine) {
        if (mounted_) {
            fs::remove(folder_ / "filler");
            return;
        }
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        ASSERT_EQ(::prlimit(engine, RLIMIT_FSIZE, &unlimited, nullptr), 0);
    }

private:
    fs::path folder_;
    std::size_t room_;
    bool mounted_ = false;
};

class LogFailure : public ::testing::Test {
protected:
    fs::path data() const { return sandbox.path() / "xdg/Morvena"; }
    fs::path logs() const { return sandbox.path() / "logs"; }
    fs::path logFile() const { return logs() / "Log-Engine.txt"; }
    std::string logText() const { return readFile(logFile()); }
    std::string errors() const { return readFile(sandbox.path() / "stderr.txt"); }

    std::unique_ptr<EngineProcess> launch() {
        fs::create_directories(sandbox.path() / "runtime");
        writeFile(data() / "Installation.ini", "[Installation]\nInstallationId=LOG-1\nCustomerId=C1\n"
                                               "CustomerKey=K1\nWebUser=viewer\nWebPassword=pw\nHostId=H1\n");
        writeFile(data() / "Engine.ini", "[General]\nLogPath=" + logs().string() +
                                             "\n[HTTP]\nHTTPServerPort=" + std::to_string(enginePort) +
                                             "\n[IPCheck]\nIPServer=" + sim.url() +
                                             "\nIPCheckPeriod=200\nIPCheckUpdatePeriod=200\n");
        return std::make_unique<EngineProcess>(
            EngineProcess::Options{SENTROVEL_BINARY,
                                   sandbox.path() / "xdg",
                                   sandbox.path() / "runtime",
                                   {"--message-poll-ms", "100", "--ip-period-floor-ms", "100"},
                                   {},
                                   sandbox.path() / "stderr.txt"});
    }
    // The checks go on: the access key the simulator lists for the engine changes with each.
    bool checksGoOn() const {
        const std::string now = sim.engineLink();
        return waitFor([&] {
            const std::string later = sim.engineLink();
            return !later.empty() && later != now;
        });
    }
    // Pages are served, and no reply depends on the log.
    void expectPagesServed() {
        for (int i = 0; i < 20; ++i) {
            const test::Reply reply = httpGet(enginePort, "/index.html");
            EXPECT_EQ(reply.status, 200);
            EXPECT_TRUE(reply.has("Session ended"));
            EXPECT_FALSE(reply.has("Log-Engine")) << reply.body;
        }
    }

    TempFolder sandbox;
    unsigned short enginePort = freePort();
    test::SimProcess sim{sandbox.path() / "sim", {"--engine-port", std::to_string(enginePort)}};
};

TEST_F(LogFailure, ALogOnAFullDeviceIsReportedOnceWhileTheEngineServesAndChecks) {
    fs::create_directories(logs());
    fs::create_symlink("/dev/full", logFile());
    auto engine = launch();
    ASSERT_TRUE(waitFor([this] { return test::accepts(enginePort); })) << errors();
    ASSERT_TRUE(checksGoOn());
    expectPagesServed();
    ASSERT_TRUE(checksGoOn());
    EXPECT_FALSE(engine->waitForExit(0ms).has_value()) << "the engine runs on";
    EXPECT_EQ(
        occurrences(errors(), "Cannot write to \"" + logFile().string() + "\": No space left on device"), 1u)
        << errors();

    // The link is replaced by a file: the lines held meanwhile go out whole, the start banner first.
    fs::remove(logFile());
    writeFile(logFile(), "");
    ASSERT_TRUE(waitFor(
        [this] { return logText().find("LOG: The log file is written again") != std::string::npos; }));
    engine->signal(SIGTERM);
    ASSERT_EQ(engine->waitForExit(), 0);
    const std::string log = logText();
    expectWholeLogLines(log);
    EXPECT_EQ(log.find(" > LOG: " + std::string(47, '=')), log.find(" > ")) << "the start banner comes first";
    EXPECT_EQ(occurrences(log, "ERR: Cannot write to"), 1u);
    EXPECT_NE(log.find("LOG: Next checkout in 200 ms"), std::string::npos);
    EXPECT_NE(log.find("LOG: Closing application"), std::string::npos);
}

TEST_F(LogFailure, ALogFolderThatFillsUpIsWrittenAgainWholeOnceThereIsRoom) {
    SmallDisk disk(logs(), 6 * 1024);
    std::cout << (disk.mounted() ? "[ a tmpfs of 64 KiB holds the log folder ]\n"
                                 : "[ no tmpfs allowed: the engine runs with a 6 KiB file size limit ]\n");
    auto engine = disk.start([this] { return launch(); });
    ASSERT_TRUE(waitFor([this] { return errors().find("Cannot write to") != std::string::npos; }, 30s))
        << errors();
    const std::string full = logText();
    expectWholeLogLines(full);
    ASSERT_TRUE(checksGoOn()) << "after the disk filled up";
    expectPagesServed();
    EXPECT_EQ(logText(), full) << "nothing more went into the full folder";

    disk.makeRoom(engine->pid());
    ASSERT_TRUE(waitFor(
        [this] { return logText().find("LOG: The log file is written again") != std::string::npos; }));
    ASSERT_TRUE(checksGoOn());
    engine->signal(SIGTERM);
    ASSERT_EQ(engine->waitForExit(), 0);
    const std::string log = logText();
    expectWholeLogLines(log);
    EXPECT_TRUE(log.starts_with(full)) << "the lines written before stay as they were";
    EXPECT_EQ(occurrences(log, "ERR: Cannot write to"), 1u);
    EXPECT_EQ(occurrences(errors(), "Cannot write to"), 1u) << errors();
    EXPECT_NE(log.find("LOG: Closing application"), std::string::npos);
}

} // namespace
} // namespace sentrovel
