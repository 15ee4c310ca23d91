/*
 * Starts a shell on the command with its standard output on a pipe and reads that pipe until end
 * of file, the deadline or the output limit. It then waits for the shell within the same deadline.
 * Time-outs and overlong output kill the whole process group through KillGroup, which also reaps
 * it, so no child is left behind. The parent's write end must be closed right after the spawn, or
 * the read would never see end of file.
 */
#include "os/Command.h"

#include "os/Descriptor.h"
#include "os/System.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace os
{

namespace
{

    // Waits for the child until the deadline; true with its status when it has ended.
    bool Reap(pid_t pid, std::int64_t deadline, int &status)
    {
        for (;;) {
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            // An error other than EINTR, such as no such child, also ends the wait, so the loop
            // cannot outlast a child that cannot be waited for.
            if (done == pid || (done < 0 && errno != EINTR))
                return true;
            if (MonotonicMilliseconds() >= deadline)
                return false;
            // Polling with WNOHANG instead of a blocking wait keeps the deadline.
            SleepMilliseconds(5);
        }
    }

    // Ends the command and whatever it started: they all share its process group.
    void KillGroup(pid_t pid)
    {
        ::kill(-pid, SIGKILL);
        int status = 0;
        // The blocking wait after SIGKILL reaps the shell, so it does not stay a zombie.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    }

} // namespace

TCommandOutput RunShellCommand(const std::string &command, std::int32_t timeLimitMs, std::size_t outputLimit)
{
    TCommandOutput result;
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return result;
    TDescriptor readEnd(pipeEnds[0]);
    TDescriptor writeEnd(pipeEnds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, writeEnd.Fd(), STDOUT_FILENO);
    ::posix_spawnattr_init(&attributes);
    // A group of its own, so that a time-out ends the shell's children too; signals this process
    // ignores or blocks are the defaults again there.
    sigset_t none, all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const char *shell = "/bin/sh";
    char *const argv[]
        = { const_cast<char *>("sh"), const_cast<char *>("-c"), const_cast<char *>(command.c_str()), nullptr };
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, shell, &actions, &attributes, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    // Only the child holds the write end now, so read returns 0 once the shell and every process
    // that inherited its output have closed it.
    writeEnd.Close();
    // The status stays NotStarted.
    if (spawned != 0)
        return result;

    const std::int64_t deadline = MonotonicMilliseconds() + timeLimitMs;
    // One byte more than the limit tells an output that is too long.
    result.Output.resize(outputLimit + 1);
    std::size_t used = 0;
    for (;;) {
        const std::int64_t left = deadline - MonotonicMilliseconds();
        if (left <= 0) {
            KillGroup(pid);
            result.Output.resize(used);
            result.status = TCommandOutput::TimedOut;
            return result;
        }
        pollfd wait { readEnd.Fd(), POLLIN, 0 };
        const int ready = ::poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t count = ::read(readEnd.Fd(), result.Output.data() + used, result.Output.size() - used);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        used += static_cast<std::size_t>(count);
        // With outputLimit 100 the buffer holds 101 bytes and a read never fills more, so used >
        // 100 means exactly 101 bytes came.
        if (used > outputLimit) {
            KillGroup(pid);
            result.Output.resize(used);
            result.status = TCommandOutput::TooLong;
            return result;
        }
    }
    result.Output.resize(used);
    int status = 0;
    // A shell that closed its output but keeps running past the deadline is killed and reported as
    // TimedOut.
    if (!Reap(pid, deadline, status)) {
        KillGroup(pid);
        result.status = TCommandOutput::TimedOut;
        return result;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        result.status = TCommandOutput::Exited;
    } else {
        result.status = TCommandOutput::Failed;
        result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return result;
}

} // namespace os
