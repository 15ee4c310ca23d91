// The built program in a process of its own against a scripted server: what only the real process
// shows.
#include "ExecutableRun.h"
#include "support/NamedCases.h"
#include "support/ScriptedServer.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace
{

// The program's options for the scripted server as user bob, then the mode's.
std::vector<std::string> Against(const TScriptedServer &server, std::vector<std::string> mode)
{
    std::vector<std::string> arguments
        = { "--host", "127.0.0.1", "--port", std::to_string(server.Port()), "--user", "bob" };
    arguments.insert(arguments.end(), mode.begin(), mode.end());
    return arguments;
}

// A private file of the test, removed with it.
class TestFile
{
public:
    TestFile(const std::string &name, const std::string &content)
        : path_((std::filesystem::temp_directory_path() / name).string())
    {
        std::ofstream(path_, std::ios::binary) << content;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    ~TestFile() { std::filesystem::remove(path_); }
    TestFile(const TestFile &) = delete;
    TestFile &operator=(const TestFile &) = delete;
    const std::string &Path() const { return path_; }

private:
    std::string path_;
};

// --- Output that cannot be written is a failure ---

struct FullOutputRow {
    const char *name;
    std::vector<std::string> mode;
    // What the server answers after the login; nullptr for a mode that never connects.
    void (*script)(TScriptedServer &server);
};

void LoginOnly(TScriptedServer &server) { server.LoginSteps("bob", "secret"); }
void OneMessage(TScriptedServer &server)
{
    server.LoginSteps("bob", "secret")
        .Stat("+OK 1 120")
        .PerMessageListing()
        .Expect("TOP 1 0")
        .SendMultiLine("+OK", { "Subject: hello", "From: a@example.org", "" })
        .Expect("LIST 1")
        .SendLine("+OK 1 120");
}
void OneMessageViewed(TScriptedServer &server)
{
    OneMessage(server);
    server.Expect("RETR 1").SendMultiLine("+OK", { "Subject: hello", "From: a@example.org", "", "Body." });
}

const FullOutputRow kFullOutputs[] = {
    { "help", { "--help" }, nullptr },
    { "version", { "--version" }, nullptr },
    { "check", { "--check" }, LoginOnly },
    { "list", { "--list" }, OneMessage },
    { "view", { "--view", "1" }, OneMessageViewed },
};

class FullOutputTable : public testing::TestWithParam<FullOutputRow>
{
};

TEST_P(FullOutputTable, ExitsWith1AndSaysSo)
{
    TScriptedServer server;
    if (GetParam().script) {
        GetParam().script(server);
        server.Expect("QUIT");
        server.Start();
    }
    TExecutableRun run = RunExecutable(
        Against(server, GetParam().mode), ProgramEnvironment({ "MAILREADER_PASSWORD=secret" }), "/dev/full");
    server.Finish();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "mailreader: cannot write to standard output\n");
}
INSTANTIATE_TEST_SUITE_P(Cases, FullOutputTable, testing::ValuesIn(kFullOutputs), CaseName());

// --- Rows into a file: written in blocks, every one of them, in order ---

// More rows than one block of output holds, from a server that takes pipelined commands.
TEST(Executable, ListIntoAFileHasEveryRowOnceAndInOrder)
{
    constexpr int kCount = 3000;
    TestFile output("mailreader-executable-test-rows", "");
    TScriptedServer server;
    std::vector<std::string> sizes;
    for (int n = 1; n <= kCount; ++n)
        sizes.push_back(std::to_string(n) + " 2048");
    server.LoginSteps("bob", "secret")
        .Expect("CAPA")
        .SendMultiLine("+OK", { "TOP", "PIPELINING" })
        .Expect("STAT")
        .SendLine("+OK " + std::to_string(kCount) + " 6144000")
        .Expect("LIST")
        .SendMultiLine("+OK", sizes);
    for (int n = 1; n <= kCount; ++n)
        server.Expect("TOP " + std::to_string(n) + " 0")
            .SendMultiLine(
                "+OK", { "Subject: row " + std::to_string(n) + " " + std::string(40, 'r'), "From: a@b.c", "" });
    server.Expect("QUIT");
    server.Start();
    TExecutableRun run = RunExecutable(Against(server, { "--list", "--no-cache" }),
        ProgramEnvironment({ "MAILREADER_PASSWORD=secret" }), output.Path());
    server.Finish();
    EXPECT_EQ(run.status, 0) << run.err;
    std::ifstream rows(output.Path());
    std::string line;
    int n = 0;
    while (std::getline(rows, line)) {
        ++n;
        ASSERT_TRUE(line.starts_with("row " + std::to_string(n) + " " + std::string(40, 'r') + "\ta@b.c\t"))
            << "line " << n << ": " << line;
        ASSERT_TRUE(line.ends_with("\t2k")) << "line " << n << ": " << line;
    }
    EXPECT_EQ(n, kCount);
}

// --- The password in the process: no core dump, no stray copies ---

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Soft and hard core file limits of a running process, as its /proc/PID/limits shows them.
std::string CoreLimits(pid_t pid)
{
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);) {
        if (line.starts_with("Max core file size")) {
            std::istringstream fields(line.substr(std::string("Max core file size").size()));
            std::string soft, hard;
            fields >> soft >> hard;
            return soft + " " + hard;
        }
    }
    return "not found";
}

// How often needle occurs on the heap of a process, where its strings and buffers live, or -1
// when its memory cannot be read. Stacks are left out: the processor's vector registers, which
// string routines load a password into, are saved there by the system and the dynamic linker now
// and then, beyond the reach of any wiping.
int CopiesOnTheHeap(pid_t pid, const std::string &needle)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    int memory = ::open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (memory < 0)
        return -1;
    int copies = 0;
    std::ifstream maps(proc + "/maps");
    for (std::string line; std::getline(maps, line);) {
        unsigned long long start = 0, end = 0;
        if (!line.ends_with("[heap]") || std::sscanf(line.c_str(), "%llx-%llx", &start, &end) != 2)
            continue;
        std::string heap(static_cast<std::size_t>(end - start), '\0');
        ssize_t n = ::pread(memory, heap.data(), heap.size(), static_cast<off_t>(start));
        if (n < 0) {
            copies = -1;
            break;
        }
        heap.resize(static_cast<std::size_t>(n));
        for (std::size_t at = heap.find(needle); at != std::string::npos; at = heap.find(needle, at + 1))
            ++copies;
    }
    ::close(memory);
    return copies;
}

// Looked at while the program waits for the answer to STAT, logged in: core files are off (soft
// and hard limit), and the password is on the heap once, the form's copy for the next Connect.
// Every buffer that held it to read the file and to send the login has been wiped. The tail of the
// password is looked for, because a freed block's first bytes are overwritten by the allocator.
TEST(Executable, LoggedInItHoldsThePasswordOnceAndDumpsNoCore)
{
    const std::string password = "K3x9-pRt7-wQ2m-Lv8s-Hn4c-Bj6d-Fy1g-Tz5e";
    const std::string tail = password.substr(16);
    TestFile passwordFile("mailreader-executable-test-pw", password + "\n");
    TestFile output("mailreader-executable-test-out", "");
    std::atomic<pid_t> pid { 0 };
    std::string limits;
    int copies = -2;
    TScriptedServer server;
    server.LoginSteps("bob", password)
        .RefusedCapa()
        .Expect("STAT")
        .Do([&] {
            while (pid.load() == 0)
                std::this_thread::yield();
            limits = CoreLimits(pid);
            copies = CopiesOnTheHeap(pid, tail);
        })
        .SendLine("+OK 0 0");
    server.Expect("QUIT");
    server.Start();
    // Without the cache: one that another test left for this port would skip STAT.
    TExecutableRun run
        = RunExecutable(Against(server, { "--list", "--no-cache", "--password-file", passwordFile.Path() }),
            ProgramEnvironment({}), output.Path(), [&](pid_t started) { pid = started; });
    server.Finish();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(limits, "0 0");
    if (copies == -1)
        GTEST_SKIP() << "the program's memory cannot be read here (no CAP_SYS_PTRACE)";
    if (kSanitized)
        GTEST_SKIP() << "the sanitizer's allocator keeps memory of its own";
    EXPECT_EQ(copies, 1);
}

} // namespace
