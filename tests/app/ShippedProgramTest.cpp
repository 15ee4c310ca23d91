// The built mailreader program itself, run as a user runs it, against the scripted server: what it
// prints on stdout and stderr and its exit status for each console mode. The other app tests call
// RunProgram in the test process; these catch what only the shipped file can get wrong (its main,
// how it is linked, the environment it reads).
#include "AppTestSupport.h"
#include "support/ChildProcess.h"
#include "support/ScriptedServer.h"

#include <gtest/gtest.h>

namespace
{

class ShippedProgram : public testing::Test
{
protected:
    void SetUp() override
    {
#ifndef MAILREADER_PROGRAM
        GTEST_SKIP() << "built without the program (MAILREADER_GUI=OFF)";
#endif
    }

    // The program with the password pw in the environment, no config file and a home of its own.
    TChildRun Program(const std::vector<std::string> &arguments)
    {
#ifdef MAILREADER_PROGRAM
        return RunChild(MAILREADER_PROGRAM, arguments,
            { { "MAILREADER_PASSWORD", "pw" }, { "HOME", home.Path() }, { "XDG_CONFIG_HOME", home.Path() },
                { "XDG_CACHE_HOME",
                    home.Path() } });
#else
        return {};
#endif
    }

    // The program against the scripted server as user bob, in a mode.
    TChildRun Run(std::vector<std::string> mode)
    {
        std::vector<std::string> arguments
            = { "--host", "127.0.0.1", "--port", std::to_string(server.Port()), "--user", "bob" };
        arguments.insert(arguments.end(), mode.begin(), mode.end());
        TChildRun run = Program(arguments);
        server.Finish();
        return run;
    }

    // Starts the server, runs the program in a mode and checks its exit status and both outputs.
    void ExpectRun(std::vector<std::string> mode, int status, const std::string &out, const std::string &err)
    {
        server.Start();
        TChildRun run = Run(std::move(mode));
        EXPECT_EQ(run.status, status);
        EXPECT_EQ(run.out, out);
        EXPECT_EQ(run.err, err);
    }

    void Listing()
    {
        server.LoginSteps("bob", "pw")
            .Stat("+OK 1 100")
            .PerMessageListing()
            .Expect("TOP 1 0")
            .Send("+OK\r\nSubject: =?big5?B?pKSk5Q==?= ok\r\nFrom: a@b.c\r\nDate: 1 Dec 2026 10:00:00 +0800\r\n.\r\n")
            .Expect("LIST 1")
            .SendLine("+OK 1 2048");
    }

    TempDir home;
    TScriptedServer server;
};

TEST_F(ShippedProgram, CheckLogsInAndPrintsTheStatus)
{
    server.LoginSteps("bob", "pw");
    server.Expect("QUIT");
    ExpectRun({ "--check" }, 0, "連線成功\n", "");
    EXPECT_EQ(server.Received(), "CAPA\r\nUSER bob\r\nPASS pw\r\nQUIT\r\n");
}

TEST_F(ShippedProgram, ListPrintsOneLinePerMessage)
{
    Listing();
    server.Expect("QUIT");
    ExpectRun({ "--list" }, 0, "中文 ok\ta@b.c\t10:00:00\t2k\n", "");
}

TEST_F(ShippedProgram, ViewPrintsTheFieldsTheAttachmentAndTheBody)
{
    Listing();
    server.Expect("RETR 1").Send(
        "+OK\r\nSubject: hello\r\nFrom: a@b.c\r\nDate: 1 Dec 2026 10:00:00 +0800\r\n"
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nbody line\r\n"
        "--b\r\nContent-Disposition: attachment; filename=f.txt\r\n\r\ndata\r\n--b--\r\n.\r\n");
    server.Expect("QUIT");
    ExpectRun(
        { "--view", "1" }, 0, "From: a@b.c\nDate: 12/01/26\nSubject: hello\nAttachment: f.txt\n\nbody line\n", "");
}

// A View that runs past half a second would show its progress on a terminal; into a pipe, as here,
// stderr stays free of it.
TEST_F(ShippedProgram, ALongViewPrintsNoProgressWhenStderrIsNoTerminal)
{
    Listing();
    server.Expect("RETR 1")
        .Send("+OK\r\nSubject: slow\r\n\r\nfirst half\r\n")
        .Stall(std::chrono::milliseconds(800))
        .Send("second half\r\n.\r\n")
        .Expect("QUIT");
    ExpectRun({ "--view", "1" }, 0, "From: \nDate: 12/30/99\nSubject: slow\n\nfirst half\nsecond half\n", "");
}

TEST_F(ShippedProgram, AnErrorTheWindowWouldShowGoesToStderrWithStatus1)
{
    server.SendLine("+OK ready")
        .AnswerIfAsked("CAPA", "-ERR")
        .Expect("USER bob")
        .SendLine("+OK")
        .Expect("PASS pw")
        .SendLine("-ERR go away")
        .Expect("QUIT");
    ExpectRun({ "--list" }, 1, "", " go away\n");
}

TEST_F(ShippedProgram, BadUsageExits2WithTheReason)
{
    TChildRun run = Program({ "--host", "127.0.0.1", "--view" });
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("mailreader: ", 0), 0u) << run.err;
}

} // namespace
