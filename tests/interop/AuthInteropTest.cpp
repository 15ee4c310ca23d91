// The AUTH login against a real Dovecot: each SASL mechanism it offers, auto's choice, a refused
// password, and XOAUTH2 and OAUTHBEARER against a second Dovecot whose oauth2 passdb asks a
// token-introspection server that the test runs. Every login is checked in Dovecot's own log, by the client's port, for
// the mechanism Dovecot saw, not only by the client's success.
#include "common/IdException.h"
#include "os/Socket.h"
#include "os/System.h"
#include "pop3/IdPOP3.h"
#include "support/DovecotServer.h"
#include "support/NamedCases.h"
#include "support/Raised.h"
#include "transport/IdIOHandlerSocket.h"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

namespace
{

constexpr const char kGoodToken[] = "ya29.test-token-that-dovecot-accepts";

// RFC 7662 token introspection as Dovecot's oauth2 passdb asks it (a POST of "token=..."): the good
// token is active and names the test user, anything else is not active.
class TIntrospectionServer
{
public:
    explicit TIntrospectionServer(int port, std::string user)
        : user_(std::move(user))
    {
        // The port is the one Dovecot knows, so another test of this kind running at the same time
        // holds it until it ends.
        const std::int64_t deadline = os::MonotonicMilliseconds() + 120000;
        while (!(listening_ = listener_.Listen("127.0.0.1", port, 8) == 0) && os::MonotonicMilliseconds() < deadline) {
            listener_.Close();
            os::SleepMilliseconds(50);
        }
        if (listening_)
            thread_ = std::thread([this] { Serve(); });
    }
    ~TIntrospectionServer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    bool Listening() const { return listening_; }
    int Requests() const { return requests_.load(); }

private:
    void Serve()
    {
        while (!stop_) {
            os::TcpSocket client;
            if (listener_.Accept(client, 100) != 0)
                continue;
            std::string request = ReadRequest(client);
            ++requests_;
            const bool good = request.find(std::string("token=") + kGoodToken + "&") != std::string::npos
                || request.ends_with(std::string("token=") + kGoodToken);
            const std::string body = good ? "{\"active\":true,\"username\":\"" + user_ + "\"}" : "{\"active\":false}";
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            int error = 0;
            client.Send(answer.data(), answer.size(), error);
        }
    }
    // The head up to its blank line and as much body as Content-Length says, within a few seconds.
    static std::string ReadRequest(os::TcpSocket &client)
    {
        std::string request;
        const std::int64_t deadline = os::MonotonicMilliseconds() + 5000;
        char block[4096];
        while (os::MonotonicMilliseconds() < deadline) {
            const std::size_t head = request.find("\r\n\r\n");
            if (head != std::string::npos) {
                const std::size_t length = request.find("Content-Length: ");
                const std::size_t want = length == std::string::npos || length > head
                    ? 0
                    : static_cast<std::size_t>(std::stoul(request.substr(length + 16)));
                if (request.size() >= head + 4 + want)
                    return request;
            }
            bool readable = false;
            if (client.WaitReadable(100, readable) != 0)
                break;
            if (!readable)
                continue;
            int error = 0;
            const auto count = client.Receive(block, sizeof block, error);
            if (count <= 0)
                break;
            request.append(block, static_cast<std::size_t>(count));
        }
        return request;
    }

    std::string user_;
    os::TcpSocket listener_;
    bool listening_ = false;
    std::atomic<bool> stop_ { false };
    std::atomic<int> requests_ { 0 };
    std::thread thread_;
};

class AuthAgainstDovecot : public testing::Test
{
protected:
    void SetUp() override
    {
        server = FindServer();
        if (!server)
            GTEST_SKIP() << TDovecotServer::kNotRunning;
        server->SetUpClient(pop);
    }

    virtual std::optional<TDovecotServer> FindServer() { return TDovecotServer::Find(); }

    // The client's port of the connection now open, as Dovecot logs it.
    int ClientPort() { return dynamic_cast<TIdIOHandlerSocket &>(*pop.IOHandler()).Port(); }

    // Dovecot's log line about the login from that port. Its log process writes it a moment later.
    std::string LogLine(int port)
    {
        const std::string marker = "rport=" + std::to_string(port) + ",";
        const std::int64_t deadline = os::MonotonicMilliseconds() + 5000;
        do {
            std::ifstream in(server->log);
            for (std::string line; std::getline(in, line);)
                if (line.find(marker) != std::string::npos && line.find("Login: ") != std::string::npos)
                    return line;
            os::SleepMilliseconds(50);
        } while (os::MonotonicMilliseconds() < deadline);
        return "no log line for " + marker;
    }

    // Logs in, checks the mailbox is there, and gives Dovecot's line about the login.
    std::string LogInAndOut()
    {
        pop.OpenConnection();
        const int port = ClientPort();
        EXPECT_EQ(pop.MessageCount(), static_cast<std::int32_t>(TDovecotServer::MailboxFiles().size()));
        pop.CloseConnection();
        return LogLine(port);
    }

    std::optional<TDovecotServer> server;
    TIdPOP3 pop;
};

struct MechanismRow {
    const char *name;
    TIdPOP3Auth auth;
    TIdPOP3Security security;
    // What Dovecot logs as the login's method.
    const char *method;
};

const MechanismRow kMechanisms[] = {
    { "Plain", paPlain, psNone, "PLAIN" },
    { "Login", paLogin, psNone, "LOGIN" },
    { "CramMD5", paCramMD5, psNone, "CRAM-MD5" },
    { "ScramSHA1", paScramSHA1, psNone, "SCRAM-SHA-1" },
    { "ScramSHA256", paScramSHA256, psNone, "SCRAM-SHA-256" },
    { "ScramSHA256AfterSTLS", paScramSHA256, psSTLS, "SCRAM-SHA-256" },
    // Dovecot announces PLAIN LOGIN CRAM-MD5 SCRAM-SHA-1 SCRAM-SHA-256.
    { "AutoTakesTheStrongest", paAuto, psNone, "SCRAM-SHA-256" },
    { "AutoAfterSTLS", paAuto, psSTLS, "SCRAM-SHA-256" },
    // USER and PASS reach Dovecot's PLAIN.
    { "User", paUser, psNone, "PLAIN" },
    { "Apop", paAPOP, psNone, "APOP" },
};

class Mechanisms : public AuthAgainstDovecot, public testing::WithParamInterface<MechanismRow>
{
};

TEST_P(Mechanisms, LogInAsDovecotLogsIt)
{
    const MechanismRow &row = GetParam();
    pop.Auth = row.auth;
    pop.Security = row.security;
    pop.SetHost("localhost");
    pop.CAFile = std::string(std::getenv("MAILREADER_DOVECOT_STATE")) + "/ca.pem";
    const std::string line = LogInAndOut();
    EXPECT_NE(line.find("user=<" + server->user + ">, method=" + row.method + ","), std::string::npos) << line;
    if (row.security == psSTLS) {
        EXPECT_NE(line.find("TLS"), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Mechanisms, testing::ValuesIn(kMechanisms), CaseName());

TEST_F(AuthAgainstDovecot, AWrongPasswordIsRefusedWithTheMechanismsName)
{
    pop.Auth = paScramSHA256;
    pop.Password = "wrong-" + server->password;
    auto refused = Raised<EIdLoginRefused>([&] { pop.OpenConnection(); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Message(),
        "The server did not accept the user name and password (or token). The server refused AUTH SCRAM-SHA-256: "
        "[AUTH] Authentication failed.\r\n");
    EXPECT_EQ(refused->Message().find(pop.Password), std::string::npos);
    EXPECT_FALSE(pop.IsConnected());
}

class OAuthAgainstDovecot : public AuthAgainstDovecot
{
protected:
    std::optional<TDovecotServer> FindServer() override { return TDovecotServer::FindOAuth(); }
    void SetUp() override
    {
        AuthAgainstDovecot::SetUp();
        if (IsSkipped())
            return;
        // Dovecot's oauth2 passdb is slow to answer while it has not yet found the server of this
        // test, which was not there for the one before.
        pop.ReadTimeout = 30000;
        ASSERT_GT(server->oauthPort, 0);
        introspection.emplace(server->oauthPort, server->user);
        ASSERT_TRUE(introspection->Listening()) << "port " << server->oauthPort;
        pop.Password = kGoodToken;
    }
    std::optional<TIntrospectionServer> introspection;
};

TEST_F(OAuthAgainstDovecot, XOAuth2WithAGoodToken)
{
    pop.Auth = paXOAuth2;
    const std::string line = LogInAndOut();
    EXPECT_NE(line.find("user=<" + server->user + ">, method=XOAUTH2,"), std::string::npos) << line;
    EXPECT_GE(introspection->Requests(), 1);
}

TEST_F(OAuthAgainstDovecot, OAuthBearerWithAGoodToken)
{
    pop.Auth = paOAuthBearer;
    const std::string line = LogInAndOut();
    EXPECT_NE(line.find("user=<" + server->user + ">, method=OAUTHBEARER,"), std::string::npos) << line;
}

TEST_F(OAuthAgainstDovecot, ARefusedTokenIsRefusedWithTheMechanismsName)
{
    for (TIdPOP3Auth auth : { paXOAuth2, paOAuthBearer }) {
        pop.Auth = auth;
        pop.Password = "expired-token";
        auto refused = Raised<EIdLoginRefused>([&] { pop.OpenConnection(); });
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->Message(),
            "The server did not accept the user name and password (or token). The server refused AUTH "
                + SASLMechanismName(auth) + ": [AUTH] Authentication failed.\r\n");
        EXPECT_FALSE(pop.IsConnected());
    }
}

} // namespace
