// The event log's cost per line, as a flood of visitors hands lines over:
// lines/s through EventLog (escaping, memo, one write, the rotation test,
// rotations and purges) against the same lines written with one write() each,
// the least any log flushed line by line can do, measured in the same run.
// The log's clock moves a second every 20 000 lines, a flood's pace, so copies
// (named by the second) are made and purged as in a real flood.
//   bench-log [lines]
#include "base/DateTimeText.h"
#include "core/EventLog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace sentrovel;

namespace {

const std::string text =
    "Session started at 127.0.0.1 ... (a cookie-less visitor, as a flood sends them by the thousand)";

double seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

constexpr long linesPerSecond = 20000;

double eventLogRun(const fs::path& folder, long lines) {
    ManualClock clock(std::chrono::system_clock::now());
    MainWindowState memo;
    EventLog log(clock, memo, [] { return false; });
    log.setMaxSizeLogs(20);
    log.open(folder);
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < lines; ++i) {
        if (i % linesPerSecond == 0)
            clock.advance(std::chrono::seconds(1));
        log.writeThreadLine(text);
    }
    return seconds(std::chrono::steady_clock::now() - start);
}

double plainWriteRun(const fs::path& folder, long lines) {
    const int fd = ::open((folder / "plain.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    std::string stamp = localeDateTimeText(std::chrono::system_clock::now());
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < lines; ++i) {
        if (i % linesPerSecond == 0)
            stamp = localeDateTimeText(std::chrono::system_clock::now());
        const std::string line = stamp + " > THR: " + text + "\r\n";
        if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            std::abort();
    }
    const double elapsed = seconds(std::chrono::steady_clock::now() - start);
    ::close(fd);
    return elapsed;
}

} // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 300000;
    const fs::path folder = fs::temp_directory_path() / ("bench-log-" + std::to_string(::getpid()));
    fs::create_directories(folder / "log");
    fs::create_directories(folder / "plain");
    const double reference = plainWriteRun(folder / "plain", lines);
    const double measured = eventLogRun(folder / "log", lines);
    std::uintmax_t kept = 0;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder / "log")) {
        kept += entry.file_size();
        ++files;
    }
    std::printf("%ld lines of %zu characters\n", lines, text.size());
    std::printf("one write() per line (reference): %9.0f lines/s\n", lines / reference);
    std::printf("EventLog::writeThreadLine:        %9.0f lines/s  (ratio %.2f of the reference)\n",
                lines / measured, reference / measured);
    std::printf("log folder after the run: %d files, %.1f MiB (MaxSizeLogs 20)\n", files, kept / 1048576.0);
    fs::remove_all(folder);
    return 0;
}
