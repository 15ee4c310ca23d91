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

// Runs the program with exactly these arguments and environment, none of the table's signals
// blocked and each at its default disposition, except `inherited`, which keeps the test's own;
// stdout and stderr go to outputFile.
pid_t Spawn(const std::vector<std::string> &arguments, const std::vector<std::string> &environment,
    const std::string &outputFile, int inherited)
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
        if (row.signal != inherited)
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

// The program in console mode viewing a message whose attachment, some 6 MB of base64, has come in
// whole but for its end, which the server never sends: it waits, with the file half written.
class ProgramInAttachment : public testing::Test
{
protected:
    void SetUp() override
    {
#ifndef MAILREADER_PROGRAM
        GTEST_SKIP() << "the program is not built";
#endif
        static int counter = 0;
        home = std::filesystem::temp_directory_path()
            / ("program-in-attachment-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        tmp = home / "tmp";
        std::filesystem::create_directories(tmp);
    }
    void TearDown() override
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        server.Finish();
        std::filesystem::remove_all(home);
    }

    // Starts the program with a hang-up ignored when ignoreHangUp, as nohup starts it, and waits
    // until it is in the middle of the attachment.
    void StartInAttachment(bool ignoreHangUp = false)
    {
        constexpr int kChunks = 96;
        std::string chunk;
        for (int i = 0; i < 840; ++i)
            chunk += std::string(76, 'Q') + "\r\n";
        server.Timeout = 60s;
        server.LoginSteps("bob", "secret")
            .Stat("+OK 1 8000000")
            .PerMessageListing()
            .Expect("TOP 1 0")
            .Send("+OK\r\nSubject: big\r\nFrom: a@b.c\r\n\r\n.\r\n")
            .Expect("LIST 1")
            .SendLine("+OK 1 8000000")
            .Expect("RETR 1")
            .Send("+OK\r\nSubject: big\r\nFrom: a@b.c\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                  "Content-Type: application/octet-stream; name=big.bin\r\nContent-Transfer-Encoding: base64\r\n\r\n")
            .SendGenerated([this, chunk](std::string &next) {
                if (chunksSent == kChunks)
                    return false;
                next = chunk;
                ++chunksSent;
                return true;
            })
            .ExpectClose();
        server.Start();

        if (ignoreHangUp)
            std::signal(SIGHUP, SIG_IGN);
        pid = Spawn({ MAILREADER_PROGRAM, "--host", "127.0.0.1", "--port", std::to_string(server.Port()), "--user",
                        "bob", "--view", "1" },
            { "TMPDIR=" + tmp.string(), "MAILREADER_PASSWORD=secret", "HOME=" + home.string(),
                "XDG_CONFIG_HOME=" + (home / "config").string(), "LC_ALL=C", "TZ=Asia/Taipei" },
            (home / "output").string(), ignoreHangUp ? SIGHUP : 0);
        if (ignoreHangUp)
            std::signal(SIGHUP, SIG_DFL);
        ASSERT_GT(pid, 0);

        // Everything has been sent and the file has grown to nearly all of it.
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
        ASSERT_GT(written, 4000000u) << "the attachment never came in";
    }

    // Sends signalNumber to the program and waits until it has ended.
    int KillAndWait(int signalNumber)
    {
        int status = 0;
        EXPECT_EQ(::kill(pid, signalNumber), 0);
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        pid = -1;
        return status;
    }

    std::filesystem::path home;
    // The program's own temporary directory, where its attachment files land.
    std::filesystem::path tmp;
    TScriptedServer server;
    std::atomic<int> chunksSent { 0 };
    pid_t pid = -1;
};

class SignalDuringView : public ProgramInAttachment, public testing::WithParamInterface<SignalCase>
{
};

TEST_P(SignalDuringView, RemovesThePartialAttachmentAndEndsByTheSignal)
{
    ASSERT_NO_FATAL_FAILURE(StartInAttachment());
    int status = KillAndWait(GetParam().signal);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), GetParam().signal) << strsignal(WTERMSIG(status));
    EXPECT_TRUE(MailFiles(tmp).empty()) << MailFiles(tmp)[0];
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringView, testing::ValuesIn(kSignalCases), CaseName());

// Started with hang-ups ignored (nohup, or a shell that does so for its background jobs), the
// program keeps ignoring them: a hang-up neither ends it nor takes its file.
TEST_F(ProgramInAttachment, AHangUpItWasStartedToIgnoreChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartInAttachment(true));
    ASSERT_EQ(::kill(pid, SIGHUP), 0);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the hang-up ended the program";
    EXPECT_EQ(MailFiles(tmp).size(), 1u);
    int status = KillAndWait(SIGTERM);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(MailFiles(tmp).empty());
}

} // namespace
