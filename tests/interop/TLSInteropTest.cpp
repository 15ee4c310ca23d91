// The POP3 client and the program over TLS against the real Dovecot: STLS on the plaintext port
// and TLS from the first byte on the second one, both with the test CA; and the refusals of a
// certificate for another name, of one from an unknown CA, and of a server that refuses STLS.
#include "app/AppTestSupport.h"
#include "message/IdMessage.h"
#include "pop3/IdPOP3.h"
#include "support/DovecotTLS.h"
#include "support/NamedCases.h"
#include "support/Raised.h"
#include "transport/IdIOHandlerTLS.h"

#include <gtest/gtest.h>
#include <optional>

namespace
{

struct ModeRow {
    const char *name;
    TIdPOP3Security security;
    const char *option;
};

const ModeRow kModes[] = {
    { "STLS", psSTLS, "stls" },
    { "TLS", psTLS, "tls" },
};

class DovecotOverTLS : public testing::TestWithParam<ModeRow>
{
protected:
    void SetUp() override
    {
        tls = TDovecotTLS::Find();
        if (!tls)
            GTEST_SKIP() << TDovecotServer::kNotRunning;
        pop.SetHost(tls->host);
        pop.SetPort(Port());
        pop.Username = tls->server.user;
        pop.Password = tls->server.password;
        pop.Security = GetParam().security;
        pop.CAFile = tls->caFile;
        pop.ReadTimeout = 10000; // a server that stops answering fails the test instead of hanging it
    }
    std::int32_t Port() const { return GetParam().security == psTLS ? tls->tlsPort : tls->server.port; }

    std::optional<TDovecotTLS> tls;
    TIdPOP3 pop;
};

TEST_P(DovecotOverTLS, LoginStatAndRetr)
{
    pop.OpenConnection();
    auto *handler = dynamic_cast<TIdIOHandlerTLS *>(pop.IOHandler());
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(handler->TLSActive());
    EXPECT_EQ(pop.LastReply.Text[0], "Logged in.");
    EXPECT_EQ(pop.MessageCount(), static_cast<std::int32_t>(TDovecotServer::MailboxFiles().size()));
    TIdMessage message;
    ASSERT_TRUE(pop.FetchMessage(2, message));
    EXPECT_EQ(message.Subject, "Plain ASCII subject");
    ASSERT_GE(message.Body.Count(), 1);
    EXPECT_EQ(message.Body[0], "Hello there.");
    pop.CloseConnection();
    EXPECT_FALSE(pop.IsConnected());
}

TEST_P(DovecotOverTLS, AnAddressTheCertificateDoesNotNameIsRefused)
{
    pop.SetHost("127.0.0.1");
    auto error = Raised<EIdTLSHostNameMismatch>([&] { pop.OpenConnection(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(),
        "The server's certificate does not match the host name 127.0.0.1: it is for localhost. Subject: "
        "CN=mailreader test server.");
    EXPECT_FALSE(pop.IsConnected());
}

TEST_P(DovecotOverTLS, WithoutTheTestCAItIsNotTrusted)
{
    pop.CAFile.clear();
    auto error = Raised<EIdTLSCertificateUntrusted>([&] { pop.OpenConnection(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(),
        "The server's certificate is not trusted (unable to get local issuer certificate). Subject: CN=mailreader "
        "test server; issuer: CN=mailreader test CA.");
    EXPECT_EQ(error->Message().find(pop.Password), std::string::npos);
}

TEST_P(DovecotOverTLS, CheckModeConnects)
{
    TConsoleRun run
        = RunConsoleMode({ "--host", tls->host, "--port", std::to_string(Port()), "--user", tls->server.user,
                             "--security", GetParam().option, "--ca-file", tls->caFile, "--check" },
            tls->server.password);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "連線成功\n");
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Modes, DovecotOverTLS, testing::ValuesIn(kModes), CaseName());

// A server without TLS: the login never goes out in the clear, and the user reads why.
TEST(DovecotWithoutTLS, ARefusedSTLSEndsTheConnectionBeforeTheLogin)
{
    auto tls = TDovecotTLS::Find();
    if (!tls)
        GTEST_SKIP() << TDovecotServer::kNotRunning;
    TConsoleRun run
        = RunConsoleMode({ "--host", tls->hostWithoutTLS, "--port", std::to_string(tls->server.port), "--user",
                             tls->server.user, "--security", "stls", "--ca-file", tls->caFile, "--check" },
            tls->server.password);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "The server does not support STLS: TLS support isn't enabled.\n");
}

} // namespace
