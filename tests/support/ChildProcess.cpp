/*
 * Runs a program in a child process and collects its output and exit status. The child is started
 * with posix_spawn, with standard input from /dev/null and standard output and error going into
 * two pipes. Both pipes are read with poll until each reaches end of file or the deadline passes,
 * and then the child is reaped with waitpid. A setup failure is reported with ADD_FAILURE and
 * returns a run whose status is still -1.
 */
#include "support/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace
{

// An entry's name is its text up to the first '='. An entry whose name is overridden is dropped
// and the override is appended after the rest, so each name appears once. For example, environ's
// PATH=/bin with the override PATH → /x gives only PATH=/x.
std::vector<std::string> Environment(const std::map<std::string, std::string> &overrides)
{
    std::vector<std::string> entries;
    for (char **entry = environ; *entry; ++entry) {
        std::string text(*entry);
        if (!overrides.contains(text.substr(0, text.find('='))))
            entries.push_back(text);
    }
    for (const auto &[name, value] : overrides)
        entries.push_back(name + "=" + value);
    return entries;
}

// The pointers point into the strings' own buffers, so texts must outlive the result and must not
// change size. The trailing nullptr ends the list, as argv and envp require.
std::vector<char *> Pointers(std::vector<std::string> &texts)
{
    std::vector<char *> pointers;
    for (std::string &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

TChildRun RunChild(const std::string &program, const std::vector<std::string> &arguments,
    const std::map<std::string, std::string> &environment, int timeoutMs)
{
    TChildRun run;
    int outPipe[2];
    int errPipe[2];
    // O_CLOEXEC keeps the pipe ends out of the child except for the dup2'ed copies, which dup2
    // leaves without close-on-exec.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    // argv[0] is the program path as given.
    std::vector<std::string> argv { program };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = Environment(environment);
    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno, hence strerror(spawned)
    // below. The temporaries from Pointers last until the end of this statement, which is past the
    // spawn.
    int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, Pointers(argv).data(), Pointers(envp).data());
    // The parent closes its write ends after the spawn; otherwise its own copies would keep the
    // reads below from ever seeing end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (spawned != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(spawned);
        return run;
    }

    // The deadline is fixed once, and each poll waits only for the time left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd fds[] = { { outPipe[0], POLLIN, 0 }, { errPipe[0], POLLIN, 0 } };
    std::string *sinks[] = { &run.out, &run.err };
    bool killed = false;
    // A stream's fd becomes -1 at end of file or on a read error, and poll ignores negative fds.
    // So the loop runs until both streams have ended.
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // At the deadline the child gets SIGKILL; waitpid below then reaps it.
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        // An interrupted poll goes round again, and any other poll error stops reading.
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char block[4096];
            ssize_t n = ::read(fds[i].fd, block, sizeof block);
            // A read that returns 0 is end of file. A read failing with EINTR is retried on the
            // next pass, and any other failure ends that stream.
            if (n > 0) {
                sinks[i]->append(block, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
    }
    // Closes what is still open after a timeout or a poll error.
    for (const pollfd &fd : fds)
        if (fd.fd >= 0)
            ::close(fd.fd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (killed)
        ADD_FAILURE() << program << " still ran after " << timeoutMs << " ms; stderr so far: " << run.err;
    // Exit code 3 gives 3; death by signal 9 gives 128 + 9 = 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}
