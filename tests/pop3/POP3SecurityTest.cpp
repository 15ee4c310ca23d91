// The POP3 session over TLS: STLS before the login (RFC 2595), implicit TLS, and what happens when
// the server refuses STLS or slips bytes in before the handshake. TLS servers are the scripted
// server behind a TLS relay with the test certificates.
#include "common/IdException.h"
#include "message/IdMessage.h"
#include "pop3/IdHashMessageDigest.h"
#include "pop3/IdPOP3.h"
#include "support/MemoryIOHandler.h"
#include "support/NamedCases.h"
#include "support/Raised.h"
#include "support/ScriptedServer.h"
#include "support/TLSRelay.h"
#include "transport/IdIOHandlerTLS.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace
{

class Security : public testing::Test
{
protected:
    void SetUp() override
    {
        pop.SetHost("localhost");
        pop.Username = "bob";
        pop.Password = "secret";
        pop.CAFile = TestCertificates().ca;
        pop.ReadTimeout = 10000; // a test that goes wrong fails instead of hanging
        pop.OnCleartextPassword = [this](TIdBaseComponent *) { ++cleartextWarnings; };
    }

    // The scripted server, behind a relay in the given mode or directly when there is none.
    void Start(std::optional<TTLSRelay::Mode> mode)
    {
        server.Start();
        pop.SetPort(server.Port());
        if (mode) {
            relay.emplace(server.Port(), *mode);
            relay->Start();
            pop.SetPort(relay->Port());
        }
    }

    TScriptedServer server;
    std::optional<TTLSRelay> relay;
    TIdPOP3 pop;
    int cleartextWarnings = 0;
};

TEST(POP3Security, DefaultsArePlaintextOnPort110)
{
    TIdPOP3 pop;
    EXPECT_EQ(pop.Security, psNone);
    EXPECT_EQ(pop.CAFile, "");
    EXPECT_EQ(pop.Port(), 110);
    EXPECT_EQ(TIdPOP3::DefaultPort(psNone), 110);
    EXPECT_EQ(TIdPOP3::DefaultPort(psSTLS), 110);
    EXPECT_EQ(TIdPOP3::DefaultPort(psTLS), 995);
}

TEST_F(Security, STLSThenLoginStatAndRetrOverTLS)
{
    server.SendLine("+OK ready")
        .Expect("STLS")
        .SendLine("+OK Begin TLS negotiation now.")
        .Expect("USER bob")
        .SendLine("+OK")
        .Expect("PASS secret")
        .SendLine("+OK")
        .Expect("STAT")
        .SendLine("+OK 1 120")
        .Expect("RETR 1")
        .SendMultiLine("+OK", { "Subject: over TLS", "", ".hidden dot", "body" })
        .Expect("QUIT");
    pop.Security = psSTLS;
    Start(TTLSRelay::Mode::kAfterSTLS);
    pop.OpenConnection();
    auto *handler = dynamic_cast<TIdIOHandlerTLS *>(pop.IOHandler());
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(handler->TLSActive());
    EXPECT_EQ(pop.MessageCount(), 1);
    TIdMessage message;
    EXPECT_TRUE(pop.FetchMessage(1, message));
    EXPECT_EQ(message.Subject, "over TLS");
    EXPECT_EQ(message.Body, TStringList({ ".hidden dot", "body" }));
    pop.CloseConnection();
    server.Finish();
    EXPECT_EQ(server.Received(), "STLS\r\nUSER bob\r\nPASS secret\r\nSTAT\r\nRETR 1\r\nQUIT\r\n");
    EXPECT_EQ(cleartextWarnings, 0);
}

TEST_F(Security, ImplicitTLSLogsInWithoutSTLS)
{
    server.LoginSteps("bob", "secret").Expect("STAT").SendLine("+OK 0 0").Expect("QUIT");
    pop.Security = psTLS;
    Start(TTLSRelay::Mode::kImplicit);
    pop.OpenConnection();
    EXPECT_EQ(pop.MessageCount(), 0);
    pop.CloseConnection();
    server.Finish();
    EXPECT_EQ(server.Received(), "USER bob\r\nPASS secret\r\nSTAT\r\nQUIT\r\n");
}

// The APOP digest signs the greeting's timestamp, not whatever the answer to STLS says.
TEST_F(Security, ApopAfterSTLSSignsTheGreetingsTimestamp)
{
    server.SendLine("+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>")
        .Expect("STLS")
        .SendLine("+OK <not.the@timestamp>")
        .Expect("APOP mrose c4c9334bac560ecc979e58001b3e22fb")
        .SendLine("+OK maildrop has 1 message (369 octets)");
    pop.Security = psSTLS;
    pop.APOP = true;
    pop.Username = "mrose";
    pop.Password = "tanstaaf";
    Start(TTLSRelay::Mode::kAfterSTLS);
    pop.OpenConnection();
    pop.DropSocket();
}

TEST_F(Security, ARefusedSTLSSendsNoLoginAndQuits)
{
    server.SendLine("+OK ready").Expect("STLS").SendLine("-ERR TLS support isn't enabled.").Expect("QUIT");
    pop.Security = psSTLS;
    Start(std::nullopt);
    auto error = Raised<EIdSTLSRefused>([&] { pop.OpenConnection(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ReplyCode, 2);
    EXPECT_EQ(error->Message(), "The server does not support STLS: TLS support isn't enabled.");
    EXPECT_FALSE(pop.IsConnected());
    server.Finish();
    EXPECT_EQ(server.Received(), "STLS\r\nQUIT\r\n");
}

TEST_F(Security, ABareRefusalOfSTLS)
{
    server.SendLine("+OK ready").Expect("STLS").SendLine("-ERR").Expect("QUIT");
    pop.Security = psSTLS;
    Start(std::nullopt);
    auto error = Raised<EIdSTLSRefused>([&] { pop.OpenConnection(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(), "The server does not support STLS.");
}

struct InjectionRow {
    const char *name;
    std::string afterGreeting; // what the server sends once it has read "STLS"
};

class STLSInjection : public testing::TestWithParam<InjectionRow>
{
};

// Bytes after the "+OK" to STLS and before the handshake end the connection: nothing more is
// sent, not even QUIT, and the bytes are never read as a reply.
TEST_P(STLSInjection, EndsTheConnectionBeforeTheLogin)
{
    TScriptedServer server;
    server.SendLine("+OK ready").Expect("STLS").Send(GetParam().afterGreeting);
    server.Start();
    TIdPOP3 pop;
    pop.SetHost("localhost");
    pop.SetPort(server.Port());
    pop.Username = "bob";
    pop.Password = "secret";
    pop.Security = psSTLS;
    auto error = Raised<EIdTLSProtocolError>([&] { pop.OpenConnection(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(
        error->Message(), "Protocol error: the server sent data after agreeing to start TLS, before the handshake.");
    EXPECT_FALSE(pop.IsConnected());
    EXPECT_EQ(pop.ReceiveBuffer().Size(), 0) << "the injected bytes are dropped";
    server.Finish();
    EXPECT_EQ(server.Received(), "STLS\r\n");
}

const InjectionRow kInjectionRows[] = {
    { "InjectedReply", "+OK Begin TLS\r\n+OK injected\r\n" },
    { "PartialLine", "+OK Begin TLS\r\nUSER" },
    { "BlankLine", "+OK Begin TLS\r\n\r\n" },
};

INSTANTIATE_TEST_SUITE_P(Cases, STLSInjection, testing::ValuesIn(kInjectionRows), CaseName());

TEST_F(Security, ACertificateForAnotherNameFailsBeforeTheLogin)
{
    server.SendLine("+OK ready").Expect("STLS").SendLine("+OK go ahead").ExpectClose();
    pop.Security = psSTLS;
    pop.SetHost("127.0.0.1");
    Start(TTLSRelay::Mode::kAfterSTLS);
    auto error = Raised<EIdTLSHostNameMismatch>([&] { pop.OpenConnection(); });
    ASSERT_TRUE(error);
    EXPECT_FALSE(pop.IsConnected());
    server.Finish();
    EXPECT_EQ(server.Received(), "STLS\r\n");
}

// After a close by the peer the client keeps the handler it made; a connect with another setting
// must not reuse a plaintext one for TLS.
TEST_F(Security, AKeptPlaintextHandlerIsReplacedForTLS)
{
    server.LoginSteps("bob", "secret").Close();
    Start(std::nullopt);
    pop.OpenConnection();
    EXPECT_THROW(pop.ReadLine(), EIdConnClosedGracefully);
    ASSERT_NE(pop.IOHandler(), nullptr);
    EXPECT_EQ(dynamic_cast<TIdIOHandlerTLS *>(pop.IOHandler()), nullptr);

    TScriptedServer tlsServer;
    tlsServer.LoginSteps("bob", "secret").Expect("QUIT");
    tlsServer.Start();
    TTLSRelay tlsRelay(tlsServer.Port());
    tlsRelay.Start();
    pop.Security = psTLS;
    pop.SetPort(tlsRelay.Port());
    pop.OpenConnection();
    auto *handler = dynamic_cast<TIdIOHandlerTLS *>(pop.IOHandler());
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(handler->TLSActive());
    pop.CloseConnection();
    tlsServer.Finish();
}

TEST_F(Security, NoCleartextWarningOnLoopback)
{
    server.LoginSteps("bob", "secret");
    Start(std::nullopt);
    pop.OpenConnection();
    EXPECT_EQ(cleartextWarnings, 0);
    pop.DropSocket();
}

struct CleartextRow {
    const char *name;
    TIdPOP3Auth auth;
    // What the server says, all of it waiting from the start.
    const char *answers;
    // What the client had sent when it warned; nothing when it must not warn.
    std::vector<std::string> sentAtWarning;
};

class CleartextPassword : public testing::TestWithParam<CleartextRow>
{
};

// A handler without a socket has no loopback peer to vouch for it, so it stands for a remote
// server here: the warning comes after "USER" and before "PASS", or before an AUTH whose mechanism
// carries the password or token as it is; never for APOP, CRAM-MD5 or SCRAM, which send none.
TEST_P(CleartextPassword, IsAnnouncedBeforeThePasswordGoesOut)
{
    TMemoryIOHandler handler(GetParam().answers);
    handler.Open = false;
    TIdPOP3 pop;
    pop.SetIOHandler(&handler);
    pop.Username = "bob";
    pop.Password = "secret";
    pop.Auth = GetParam().auth;
    std::vector<std::string> sentAtWarning;
    pop.OnCleartextPassword = [&](TIdBaseComponent *sender) {
        EXPECT_EQ(sender, &pop);
        sentAtWarning.push_back(handler.Sent);
    };
    pop.OpenConnection();
    EXPECT_EQ(sentAtWarning, GetParam().sentAtWarning);
    pop.SetIOHandler(nullptr);
}

const CleartextRow kCleartextRows[] = {
    { "UserAndPass", paUser, "+OK <1.2@host>\r\n+OK\r\n+OK\r\n", { "USER bob\r\n" } },
    { "Apop", paAPOP, "+OK <1.2@host>\r\n+OK\r\n+OK\r\n", {} },
    { "Plain", paPlain, "+OK\r\n+OK\r\nSASL PLAIN\r\n.\r\n+ \r\n+OK\r\n", { "CAPA\r\n" } },
    { "XOAuth2", paXOAuth2, "+OK\r\n+OK\r\nSASL XOAUTH2\r\nSASL-IR\r\n.\r\n+OK\r\n", { "CAPA\r\n" } },
    { "AutoWithCramMD5", paAuto,
        "+OK\r\n+OK\r\nSASL PLAIN CRAM-MD5\r\n.\r\n+ "
        "PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\r\n+OK\r\n",
        {} },
    { "AutoWithoutSasl", paAuto, "+OK\r\n-ERR\r\n+OK\r\n+OK\r\n", { "CAPA\r\nUSER bob\r\n" } },
};

INSTANTIATE_TEST_SUITE_P(Cases, CleartextPassword, testing::ValuesIn(kCleartextRows), CaseName());

TEST(POP3Security, TLSNeedsAHandlerThatCanDoIt)
{
    TMemoryIOHandler handler("+OK\r\n");
    handler.Open = false;
    TIdPOP3 pop;
    pop.SetIOHandler(&handler);
    pop.Security = psTLS;
    auto error = Raised<EIdTLSError>([&] { pop.OpenConnection(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(), "TLS cannot start: the connection's socket handler does not support it.");
    EXPECT_EQ(handler.Connects, 0);
    pop.SetIOHandler(nullptr);
}

} // namespace
