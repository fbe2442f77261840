/*
 * Runs the program binary through a shell with popen and checks what its option parsing prints and
 * which exit code it returns. runProgram sends standard error into the captured output as well, so
 * a case may match text from either stream.
 */
#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace sentrovel {
namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string output; // standard output and standard error together
};

ProgramRun runProgram(const std::string& arguments) {
    ProgramRun run;
    FILE* pipe = ::popen((std::string(SENTROVEL_BINARY) + " " + arguments + " 2>&1").c_str(), "r");
    // If popen fails, the run keeps exitCode -1 and empty output, so every case then fails its
    // checks.
    if (pipe == nullptr)
        return run;
    std::array<char, 4096> buffer{};
    while (const std::size_t size = std::fread(buffer.data(), 1, buffer.size(), pipe))
        run.output.append(buffer.data(), size);
    const int status = ::pclose(pipe);
    // A program ended by a signal, not by exiting, reports -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// These answer at once, before any lock, folder or file is touched, so they work beside a running engine.
TEST(CommandLine, HelpVersionAndUnknownOptions) {
    struct Case {
        const char* arguments;
        int exitCode;
        const char* expected;
    };
    for (const Case& c :
         {Case{"--version", 0, "Sentrovel 1.00.043\n"}, Case{"--help", 0, "Usage: sentrovel [OPTION]...\n"},
          Case{"--headless --help", 0, "  --headless "},
          Case{"--bogus", 2, "sentrovel: unknown option or missing value: --bogus\n"},
          Case{"--message-poll-ms", 2, "Try 'sentrovel --help'"}, Case{"--help", 0, "  --clock-rate N "},
          Case{"--help", 0, "  --clock-swing-ms N "}, Case{"--help", 0, "  --log-rotate-kb N "},
          Case{"--clock-rate", 2, "missing value: --clock-rate\n"},
          Case{"--log-rotate-kb", 2, "missing value: --log-rotate-kb\n"}}) {
        // Standard input comes from /dev/null so nothing waits on a terminal; usage errors expect
        // exit code 2, help and version expect 0.
        const ProgramRun run = runProgram(std::string(c.arguments) + " </dev/null");
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.arguments << ": " << run.output;
    }
    EXPECT_EQ(runProgram("--version").output, "Sentrovel 1.00.043\n") << "nothing else is printed";
}

} // namespace
} // namespace sentrovel
