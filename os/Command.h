// Running a command line the user wrote in their own settings (a password command) and taking what
// it prints: through "/bin/sh -c", as such a setting is written for a shell, with a time limit.
// Failures come back as values; the layers above say what they mean.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace os
{

struct TCommandOutput {
    enum Status {
        // The command ran and exited with 0.
        Exited,
        // It could not be started.
        NotStarted,
        // It exited with another status (ExitCode), or was ended by a signal (ExitCode -1).
        Failed,
        // It did not end within the time limit and was killed, with every process it started.
        TimedOut,
        // It printed more than the limit; it was killed.
        TooLong,
    };
    Status status = NotStarted;
    int ExitCode = 0;
    // What it wrote on its standard output, up to the limit. Whoever holds it wipes it: it is
    // usually a secret.
    std::string Output;
};

// Runs "/bin/sh -c command" in a process group of its own, its standard input and error those of
// this process, and reads its standard output until it ends: at most outputLimit bytes, within
// timeLimitMs milliseconds. The buffer the output is read into is allocated once and never moved,
// so that no copy of it is left behind in freed memory.
TCommandOutput RunShellCommand(const std::string &command, std::int32_t timeLimitMs, std::size_t outputLimit);

} // namespace os
