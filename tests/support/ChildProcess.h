// Runs a program as a user would, in a process of its own: the tests that check what ships run the
// built executable itself this way, not its functions in the test process.
#pragma once

#include <map>
#include <string>
#include <vector>

struct TChildRun {
    // The exit status, or 128 plus the signal that ended the process.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs program with arguments, standard input from /dev/null and no terminal, in the test
// process's environment with `environment` laid over it, and collects what it prints. A program
// still running after timeoutMs is killed and the test fails.
TChildRun RunChild(const std::string &program, const std::vector<std::string> &arguments,
    const std::map<std::string, std::string> &environment, int timeoutMs = 60000);
