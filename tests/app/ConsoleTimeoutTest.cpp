// A server that goes silent must not keep a script waiting for ever: with --timeout the console
// modes give up on any wait for the server, wherever it falls, with the read time-out's error (or
// the connect's and the handshake's own), and exit 1.
#include "AppTestSupport.h"
#include "support/NamedCases.h"
#include "support/ScriptedServer.h"
#include "support/TLSRelay.h"
#include "support/UnansweredListener.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

namespace
{

const char kReadTimeout[] = "Read Timeout.\n";
// Longer than the time-out, so that a client without one sees the server end the connection.
constexpr std::chrono::milliseconds kSilence(2000);

// Logged in to a mailbox of one message, up to the question for its header.
TScriptedServer &HeaderAsked(TScriptedServer &server)
{
    return server.LoginSteps("bob", "pw").Stat("+OK 1 100").PerMessageListing().Expect("TOP 1 0");
}

// The same mailbox, listed.
TScriptedServer &ListedOne(TScriptedServer &server)
{
    return HeaderAsked(server).Send("+OK\r\nSubject: a\r\n\r\n.\r\n").Expect("LIST 1").SendLine("+OK 1 100");
}

struct SilenceCase {
    const char *name;
    std::vector<std::string> options; // the mode and what it needs besides host, port and user
    // The server's side: it says nothing more after its last step. A client that gives up during
    // the login still says "QUIT"; one that gives up later just closes.
    std::function<void(TScriptedServer &)> script;
    std::string error;
};

const SilenceCase kCases[] = {
    { "at_the_greeting", { "--check" }, [](TScriptedServer &s) { s.Expect("QUIT"); }, kReadTimeout },
    { "after_USER", { "--check" },
        [](TScriptedServer &s) {
            s.SendLine("+OK hi").AnswerIfAsked("CAPA", "-ERR").Expect("USER bob").Expect("QUIT");
        },
        kReadTimeout },
    { "after_PASS", { "--check" },
        [](TScriptedServer &s) {
            s.SendLine("+OK hi")
                .AnswerIfAsked("CAPA", "-ERR")
                .Expect("USER bob")
                .SendLine("+OK")
                .Expect("PASS pw")
                .Expect("QUIT");
        },
        kReadTimeout },
    { "after_STAT", { "--list" },
        [](TScriptedServer &s) { s.LoginSteps("bob", "pw").RefusedCapa().Expect("STAT").Expect("QUIT").ExpectClose(); },
        kReadTimeout },
    { "after_TOP", { "--list" }, [](TScriptedServer &s) { HeaderAsked(s).Expect("QUIT").ExpectClose(); },
        kReadTimeout },
    { "inside_the_TOP_answer", { "--list" },
        [](TScriptedServer &s) { HeaderAsked(s).Send("+OK\r\nSubject: a\r\n").Expect("QUIT").ExpectClose(); },
        kReadTimeout },
    { "after_RETR", { "--view", "1" },
        [](TScriptedServer &s) { ListedOne(s).Expect("RETR 1").Expect("QUIT").ExpectClose(); }, kReadTimeout },
    // The client's handshake goes unanswered; the server resets once it has kept silent long enough.
    { "during_the_TLS_handshake", { "--check", "--security", "tls" },
        [](TScriptedServer &s) { s.Stall(kSilence).Reset(); }, "TLS handshake timed out.\n" },
    { "during_the_handshake_after_STLS", { "--check", "--security", "stls" },
        [](TScriptedServer &s) { s.SendLine("+OK hi").Expect("STLS").SendLine("+OK").Stall(kSilence).Reset(); },
        "TLS handshake timed out.\n" },
};

// A failing case prints its name, not its bytes.
void PrintTo(const SilenceCase &c, std::ostream *out) { *out << c.name; }

class SilentServer : public testing::TestWithParam<SilenceCase>
{
};

TEST_P(SilentServer, EndsTheModeWithTheTimeOutsError)
{
    TScriptedServer server;
    server.Timeout = kSilence + std::chrono::milliseconds(3000);
    GetParam().script(server);
    server.Start();
    std::vector<std::string> arguments = { "--host", "localhost", "--port", std::to_string(server.Port()), "--user",
        "bob", "--timeout", "1", "--ca-file", TestCertificates().ca };
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    TConsoleRun run = RunConsoleMode(arguments, "pw");
    server.Finish();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, GetParam().error);
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, SilentServer, testing::ValuesIn(kCases), CaseName());

// A connect the server never answers waits no longer than any other wait for it.
TEST(SilentConnect, EndsWithTheConnectsTimeOut)
{
    TUnansweredListener listener;
    ASSERT_TRUE(listener.Start());
    TConsoleRun run = RunConsoleMode({ "--host", "127.0.0.1", "--port", std::to_string(listener.Port()), "--user",
                                         "bob", "--timeout", "1", "--check" },
        "pw");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Connect timed out.\n");
}

} // namespace
