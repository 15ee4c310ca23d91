// The built program, killed by a signal while an attachment comes in: the half-written attachment
// file goes with it, as it would after an error, and the program still ends by that signal, so the
// shell or the session that sent it sees what it expects.
#include "support/NamedCases.h"
#include "support/ScriptedServer.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace
{

using namespace std::chrono_literals;

struct SignalCase {
    const char *name;
    int signal;
};

const SignalCase kSignalCases[] = {
    { "interrupt", SIGINT },
    { "terminate", SIGTERM },
    { "hang_up", SIGHUP },
};

// The attachment files in directory, by name.
std::vector<std::filesystem::path> MailFiles(const std::filesystem::path &directory)
{
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(directory))
        if (entry.path().filename().string().starts_with("Mail"))
            files.push_back(entry.path());
    return files;
}

// Runs the program with exactly these arguments and environment, every signal at its default
// disposition and none blocked, whatever the test runner has; stdout and stderr go to files.
pid_t Spawn(const std::vector<std::string> &arguments, const std::vector<std::string> &environment,
    const std::string &outputFile)
{
    std::vector<char *> argv, envp;
    for (const auto &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    for (const auto &variable : environment)
        envp.push_back(const_cast<char *>(variable.c_str()));
    envp.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (const SignalCase &row : kSignalCases)
        sigaddset(&defaults, row.signal);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);

    pid_t pid = -1;
    int error = posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    return error == 0 ? pid : -1;
}

class SignalDuringView : public testing::TestWithParam<SignalCase>
{
protected:
    void SetUp() override
    {
#ifndef MAILREADER_EXECUTABLE
        GTEST_SKIP() << "the program is not built";
#endif
        std::filesystem::create_directories(tmp);
    }
    void TearDown() override { std::filesystem::remove_all(home); }

    const std::filesystem::path home = std::filesystem::temp_directory_path()
        / ("signal-during-view-" + std::to_string(::getpid()) + "-" + GetParam().name);
    // The program's own temporary directory, where its attachment files land.
    const std::filesystem::path tmp = home / "tmp";
};

TEST_P(SignalDuringView, RemovesThePartialAttachmentAndEndsByTheSignal)
{
    // A base64 attachment of about 6 MB, then nothing: the server waits for the client to go.
    constexpr int kChunks = 96;
    std::string chunk;
    for (int i = 0; i < 840; ++i)
        chunk += std::string(76, 'Q') + "\r\n";
    std::atomic<int> chunksSent { 0 };
    TScriptedServer server;
    server.Timeout = 60s;
    server.LoginSteps("bob", "secret")
        .Expect("STAT")
        .SendLine("+OK 1 8000000")
        .Expect("TOP 1 0")
        .Send("+OK\r\nSubject: big\r\nFrom: a@b.c\r\n\r\n.\r\n")
        .Expect("LIST 1")
        .SendLine("+OK 1 8000000")
        .Expect("RETR 1")
        .Send("+OK\r\nSubject: big\r\nFrom: a@b.c\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
              "Content-Type: application/octet-stream; name=big.bin\r\nContent-Transfer-Encoding: base64\r\n\r\n")
        .SendGenerated([&](std::string &next) {
            if (chunksSent == kChunks)
                return false;
            next = chunk;
            ++chunksSent;
            return true;
        })
        .ExpectClose();
    server.Start();

    const std::string output = (home / "output").string();
    pid_t pid = Spawn({ MAILREADER_EXECUTABLE, "--host", "127.0.0.1", "--port", std::to_string(server.Port()), "--user",
                          "bob", "--view", "1" },
        { "TMPDIR=" + tmp.string(), "MAILREADER_PASSWORD=secret", "HOME=" + home.string(),
            "XDG_CONFIG_HOME=" + (home / "config").string(), "LC_ALL=C", "TZ=Asia/Taipei" },
        output);
    ASSERT_GT(pid, 0);

    // Everything has been sent and the attachment file has grown: the program is in the middle of
    // the attachment, waiting for the rest.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::uintmax_t written = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        std::vector<std::filesystem::path> files = MailFiles(tmp);
        std::error_code ignored;
        written = files.size() == 1 ? std::filesystem::file_size(files[0], ignored) : 0;
        if (chunksSent == kChunks && written > 4000000)
            break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_GT(written, 4000000u) << "the attachment never came in";

    ASSERT_EQ(::kill(pid, GetParam().signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    server.Finish();

    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), GetParam().signal) << strsignal(WTERMSIG(status));
    EXPECT_TRUE(MailFiles(tmp).empty()) << MailFiles(tmp)[0];
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringView, testing::ValuesIn(kSignalCases), CaseName());

} // namespace
