#pragma once

#include "support/TempFolder.h"
#include "support/WaitFor.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace sentrovel::test {

// The real engine binary run headless in a sandbox of its own: its data folder
// ($XDG_DATA_HOME/Morvena/) and lock folder ($XDG_RUNTIME_DIR) are temporary.
class EngineProcess {
public:
    struct Options {
        std::filesystem::path binary;
        std::filesystem::path xdgDataHome;
        std::filesystem::path runtimeFolder;
        std::vector<std::string> extraArguments = {"--message-poll-ms", "100"};
        std::vector<std::string> extraEnvironment;
        std::filesystem::path errorOutput = {}; // not empty: standard error goes to this file
    };

    explicit EngineProcess(Options options) : options_(std::move(options)) {
        std::vector<std::string> arguments = {options_.binary.string(), "--headless"};
        arguments.insert(arguments.end(), options_.extraArguments.begin(), options_.extraArguments.end());
        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string entry = *variable;
            if (!entry.starts_with("XDG_DATA_HOME=") && !entry.starts_with("XDG_RUNTIME_DIR="))
                environment.push_back(entry);
        }
        environment.push_back("XDG_DATA_HOME=" + options_.xdgDataHome.string());
        environment.push_back("XDG_RUNTIME_DIR=" + options_.runtimeFolder.string());
        environment.insert(environment.end(), options_.extraEnvironment.begin(),
                           options_.extraEnvironment.end());
        pid_ = spawn(arguments, environment, options_.errorOutput);
    }
    ~EngineProcess() {
        if (!exitCode_ && pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    void signal(int number) const { ::kill(pid_, number); }
    pid_t pid() const { return pid_; }

    // The exit code once the process has ended within the limit.
    std::optional<int> waitForExit(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        waitFor(
            [this] {
                int status = 0;
                if (::waitpid(pid_, &status, WNOHANG) == pid_)
                    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return exitCode_.has_value();
            },
            limit);
        return exitCode_;
    }

private:
    static pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                       const std::filesystem::path& errorOutput) {
        std::vector<char*> argv, envp;
        for (const auto& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const auto& e : environment)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        if (!errorOutput.empty())
            ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorOutput.c_str(),
                                               O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        ::posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    Options options_;
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
};

// Drops a message file ("Message-*.txt") once the engine acts on its messages folder. The
// start-up deletes every message file unread after its banner, so a harmless marker goes first
// and the message only once the marker is gone (deleted by the start-up or by a poll, either
// way the start-up's deletion is over). The message is written under another name and renamed,
// as the monitoring component's stand-in writes its files, so no poll reads it half written.
inline bool dropMessageWhenWatched(const std::filesystem::path& messagesFolder, const std::string& name,
                                   const std::string& content) {
    const std::filesystem::path marker = messagesFolder / "Message-watched.txt";
    writeFile(marker, "Message=Watched\r\n");
    if (!waitFor([&] { return !std::filesystem::exists(marker); }, std::chrono::seconds(30)))
        return false;
    const std::filesystem::path partial = messagesFolder / (name + ".part");
    writeFile(partial, content);
    std::filesystem::rename(partial, messagesFolder / name);
    return true;
}

} // namespace sentrovel::test
