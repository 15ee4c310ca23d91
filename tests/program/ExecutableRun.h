// Runs the built mailreader program as a user's shell would: its own process, standard output sent
// to a file of the test's choosing (such as /dev/full), standard error captured, no terminal on
// standard input. For what only the real process shows: its exit status after a failed write, its
// limits, its memory.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

struct TExecutableRun {
    int status = -1; // the exit status, or -1 when the program did not exit by itself
    std::string err;
};

// The environment of the test less the program's own variables, plus the given ones ("NAME=value").
// The header cache goes to a folder of this test process's own: a cache that another test left for
// the same loopback port would change the commands the program sends.
inline std::vector<std::string> ProgramEnvironment(const std::vector<std::string> &extra)
{
    struct CacheHome {
        std::string folder = (std::filesystem::temp_directory_path() / "mailreader-test-cache-XXXXXX").string();
        CacheHome()
        {
            if (!::mkdtemp(folder.data()))
                folder = "/nonexistent";
        }
        ~CacheHome()
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    };
    static const CacheHome cache;
    const std::string &cacheHome = cache.folder;
    std::vector<std::string> variables;
    for (char **v = environ; *v; ++v) {
        std::string variable = *v;
        if (!variable.starts_with("MAILREADER_") && !variable.starts_with("XDG_CONFIG_HOME=")
            && !variable.starts_with("XDG_CACHE_HOME="))
            variables.push_back(variable);
    }
    variables.push_back("XDG_CONFIG_HOME=/nonexistent");
    variables.push_back("XDG_CACHE_HOME=" + cacheHome);
    variables.insert(variables.end(), extra.begin(), extra.end());
    return variables;
}

// Starts the program and waits for it, at most timeLimit; started gets its process id first. Core
// files are allowed as far as the hard limit lets the child, so that the limit the program runs
// with is its own doing.
inline TExecutableRun RunExecutable(const std::vector<std::string> &arguments,
    const std::vector<std::string> &environment, const std::string &standardOutput,
    const std::function<void(pid_t)> &started = {}, std::chrono::seconds timeLimit = std::chrono::seconds(60))
{
    std::vector<std::string> argumentStrings = { MAILREADER_PROGRAM };
    argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &argument : argumentStrings)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environmentStrings = environment;
    std::vector<char *> envp;
    for (std::string &variable : environmentStrings)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    TExecutableRun run;
    int errPipe[2];
    if (::pipe2(errPipe, O_CLOEXEC) != 0)
        return run;
    pid_t child = ::fork();
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec.
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0
            || ::dup2(errPipe[1], STDERR_FILENO) < 0)
            ::_exit(127);
        rlimit core {};
        ::getrlimit(RLIMIT_CORE, &core);
        core.rlim_cur = core.rlim_max;
        ::setrlimit(RLIMIT_CORE, &core);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(errPipe[1]);
    if (child < 0) {
        ::close(errPipe[0]);
        return run;
    }
    if (started)
        started(child);

    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(child, SIGKILL);
            break;
        }
        pollfd readable { errPipe[0], POLLIN, 0 };
        int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char block[4096];
        ssize_t n = ::read(errPipe[0], block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        run.err.append(block, static_cast<std::size_t>(n));
    }
    ::close(errPipe[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
