// The POP3 client against a real Dovecot (the fixture "dovecot"): login, a refused password,
// APOP, and the mailbox's count and sizes.
#include "common/IdException.h"
#include "pop3/IdPOP3.h"
#include "support/DovecotServer.h"
#include "support/Raised.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>

namespace
{

// Runs the POP3 client against a running Dovecot that TDovecotServer::Find reports, and skips each
// test when there is none. SetUp has the server configure the client's connection settings before
// any test body runs. The tests then check logins, refusals and the mailbox's count and sizes
// against the stored message files. WireSize gives the size a stored file should have as Dovecot
// sends it.
class Dovecot : public testing::Test
{
protected:
    void SetUp() override
    {
        server = TDovecotServer::Find();
        if (!server)
            GTEST_SKIP() << TDovecotServer::kNotRunning;
        server->SetUpClient(pop);
    }

    // The size POP3 gives a stored message: its lines end in CR LF on the wire.
    static std::int32_t WireSize(const std::string &file)
    {
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::int32_t size = 0;
        // A bare LF counts 2 because it goes out as CR LF, while one already after CR counts 1:
        // "a\nb\r\n" gives 1+2+1+1+1 = 6.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            size += bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r') ? 2 : 1;
        return size;
    }

    std::optional<TDovecotServer> server;
    TIdPOP3 pop;
};

TEST_F(Dovecot, LoginWithUserAndPass)
{
    pop.OpenConnection();
    EXPECT_TRUE(pop.IsConnected());
    EXPECT_EQ(pop.LastReply.Text[0], "Logged in.");
    pop.CloseConnection();
    EXPECT_FALSE(pop.IsConnected());
}

TEST_F(Dovecot, AWrongPasswordShowsTheServersText)
{
    pop.Password = "wrong-" + server->password;
    auto error = Raised<EIdProtocolReplyError>([&] { pop.OpenConnection(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ReplyCode, 2);
    EXPECT_EQ(error->Message(),
        "The server did not accept the user name and password (or token). [AUTH] Authentication failed.\r\n");
    // The refusal's text must not echo the password that was sent.
    EXPECT_EQ(error->Message().find(pop.Password), std::string::npos);
    EXPECT_FALSE(pop.IsConnected());
    // The same client connects with the right password after the refusal, so a failed login leaves
    // it ready to retry.
    pop.Password = server->password;
    pop.OpenConnection();
    EXPECT_TRUE(pop.IsConnected());
}

TEST_F(Dovecot, ApopLogin)
{
    pop.APOP = true;
    pop.OpenConnection();
    EXPECT_TRUE(pop.IsConnected());
}

TEST_F(Dovecot, StatAndListMatchTheMailbox)
{
    auto files = TDovecotServer::MailboxFiles();
    ASSERT_FALSE(files.empty());
    pop.OpenConnection();
    ASSERT_EQ(pop.MessageCount(), static_cast<std::int32_t>(files.size()));
    // Message numbers start at 1, so file i must be message i+1 in the listed order.
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(pop.MessageSize(static_cast<std::int32_t>(i + 1)), WireSize(files[i])) << files[i];
    pop.CloseConnection();
}

TEST_F(Dovecot, ListOfAMissingMessageIsRefusedAndTheSessionGoesOn)
{
    pop.OpenConnection();
    auto error = Raised<EIdProtocolReplyError>([&] { pop.MessageSize(99); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ReplyCode, 2);
    EXPECT_EQ(error->Message(), " There's no message 99.\r\n");
    // The refused LIST leaves the connection usable for the next command.
    EXPECT_EQ(pop.MessageCount(), static_cast<std::int32_t>(TDovecotServer::MailboxFiles().size()));
}

} // namespace
