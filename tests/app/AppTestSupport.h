// Files and environments for the settings and command-line tests.
#pragma once

#include "app/CommandLine.h"
#include "app/Program.h"
#include "app/Settings.h"
#include "ui/UiBackend.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// A private directory for one test, removed with it.
class TempDir
{
public:
    TempDir()
    {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path()
            / ("mailreader-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    std::string Path() const { return path_.string(); }
    // Writes a file below the directory (making its folders) and returns its path. The file is
    // private (0600), as a user keeps a password file: the program warns about any other.
    std::string Write(const std::string &name, const std::string &content) const
    {
        std::filesystem::path file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        return file.string();
    }

private:
    std::filesystem::path path_;
};

// An environment made of the given variables only.
inline TEnvironment FakeEnvironment(std::map<std::string, std::string> variables)
{
    return [variables = std::move(variables)](const std::string &name) -> std::optional<std::string> {
        auto it = variables.find(name);
        return it == variables.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
}

// What a console mode of the program printed, and its exit status.
struct TConsoleRun {
    int status;
    std::string out;
    std::string err;
};

// The program as a user runs it in a console mode: the password in the environment and nothing
// else, no config file, no window.
// With a cacheHome, the header cache goes there; without, there is none.
inline TConsoleRun RunConsoleMode(
    const std::vector<std::string> &arguments, const std::string &password, const std::string &cacheHome = "")
{
    std::ostringstream out, err;
    std::map<std::string, std::string> variables { { "MAILREADER_PASSWORD", password },
        { "XDG_CONFIG_HOME", "/nonexistent" } };
    if (!cacheHome.empty())
        variables["XDG_CACHE_HOME"] = cacheHome;
    int status
        = RunProgram(arguments, FakeEnvironment(variables), out, err, [] { return std::unique_ptr<TUiBackend>(); });
    return { status, out.str(), err.str() };
}
