// The AUTH login (RFC 5034) against the scripted server: the exact lines of each mechanism, the first
// response on the AUTH line or after the empty challenge, auto's choice from CAPA, and the exchanges
// that go wrong (a refusal, a challenge that is no base64, a server that never stops challenging).
#include "pop3/IdPOP3.h"
#include "pop3/IdSASL.h"
#include "support/NamedCases.h"
#include "support/Raised.h"
#include "support/ScriptedServer.h"
#include "support/TLSRelay.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

class Auth : public testing::Test
{
protected:
    void SetUp() override
    {
        pop.SetHost("127.0.0.1");
        pop.Username = "bob";
        pop.Password = "secret";
        pop.ReadTimeout = 10000; // a test that goes wrong fails instead of hanging
    }

    // The greeting and a CAPA answered with these capabilities.
    TScriptedServer &Greeting(const std::vector<std::string> &capabilities)
    {
        return server.SendLine("+OK ready").Expect("CAPA").SendMultiLine("+OK", capabilities);
    }

    void Connect()
    {
        server.Start();
        pop.SetPort(server.Port());
        pop.OpenConnection();
    }

    // Runs the script and checks that the login fails with an E that says message, and that the
    // connection is closed.
    template <typename E> void ExpectLoginFails(const std::string &message)
    {
        server.Start();
        pop.SetPort(server.Port());
        auto error = Raised<E>([&] { pop.OpenConnection(); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Message(), message);
        EXPECT_FALSE(pop.IsConnected());
        server.Finish();
    }

    TScriptedServer server;
    TIdPOP3 pop;
};

// Each mechanism's exchange as the wire shows it: base64 of "\0bob\0secret", of "bob" and "secret",
// RFC 2195's CRAM-MD5 example, the XOAUTH2 string.
struct ExchangeRow {
    const char *name;
    TIdPOP3Auth auth;
    const char *user;
    const char *password;
    std::vector<std::string> capabilities;
    // What the client sends and the server answers, in turn; the last answer is "+OK".
    std::vector<std::string> lines;
};

const ExchangeRow kExchanges[] = {
    { "PlainOnTheAuthLine", paPlain, "bob", "secret", { "SASL PLAIN", "SASL-IR" },
        { "AUTH PLAIN AGJvYgBzZWNyZXQ=", "+OK Logged in." } },
    { "PlainAfterTheEmptyChallengeWithoutSaslIr", paPlain, "bob", "secret", { "SASL PLAIN" },
        { "AUTH PLAIN", "+ ", "AGJvYgBzZWNyZXQ=", "+OK Logged in." } },
    { "LoginAnswersBothPrompts", paLogin, "bob", "secret", { "SASL LOGIN", "SASL-IR" },
        { "AUTH LOGIN", "+ VXNlcm5hbWU6", "Ym9i", "+ UGFzc3dvcmQ6", "c2VjcmV0", "+OK" } },
    { "CramMD5AsRFC2195", paCramMD5, "tim", "tanstaaftanstaaf", { "SASL CRAM-MD5" },
        { "AUTH CRAM-MD5", "+ PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+",
            "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw", "+OK" } },
    { "XOAuth2OnTheAuthLine", paXOAuth2, "bob", "tok", { "SASL XOAUTH2", "SASL-IR" },
        { "AUTH XOAUTH2 dXNlcj1ib2IBYXV0aD1CZWFyZXIgdG9rAQE=", "+OK" } },
    // A server that has not announced the mechanism is asked all the same; it may take it.
    { "AMechanismCapaDidNotAnnounce", paPlain, "bob", "secret", { "USER" },
        { "AUTH PLAIN", "+", "AGJvYgBzZWNyZXQ=", "+OK" } },
    { "AutoTakesCramMD5OverPlainAndLogin", paAuto, "tim", "tanstaaftanstaaf", { "SASL PLAIN LOGIN CRAM-MD5", "USER" },
        { "AUTH CRAM-MD5", "+ PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+",
            "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw", "+OK" } },
    { "AutoTakesPlainOverLoginInAnyCase", paAuto, "bob", "secret", { "sasl login plain", "SASL-IR" },
        { "AUTH PLAIN AGJvYgBzZWNyZXQ=", "+OK" } },
    { "AutoKeepsUserWhereNoMechanismIsKnown", paAuto, "bob", "secret", { "SASL GSSAPI NTLM", "USER" },
        { "USER bob", "+OK", "PASS secret", "+OK" } },
    { "AutoKeepsUserWithoutSasl", paAuto, "bob", "secret", { "TOP", "UIDL", "USER" },
        { "USER bob", "+OK", "PASS secret", "+OK" } },
    { "AutoTakesATokenWhereOnlyOAuthIsOffered", paAuto, "bob", "tok", { "SASL XOAUTH2", "SASL-IR" },
        { "AUTH XOAUTH2 dXNlcj1ib2IBYXV0aD1CZWFyZXIgdG9rAQE=", "+OK" } },
};

class Exchanges : public Auth, public testing::WithParamInterface<ExchangeRow>
{
};

TEST_P(Exchanges, SendTheMechanismsLinesAndLogIn)
{
    const ExchangeRow &row = GetParam();
    pop.Auth = row.auth;
    pop.Username = row.user;
    pop.Password = row.password;
    Greeting(row.capabilities);
    for (std::size_t k = 0; k < row.lines.size(); k += 2)
        server.Expect(row.lines[k]).SendLine(row.lines[k + 1]);
    server.Expect("QUIT");
    Connect();
    EXPECT_TRUE(pop.IsConnected());
    pop.CloseConnection();
    server.Finish();
}

INSTANTIATE_TEST_SUITE_P(Cases, Exchanges, testing::ValuesIn(kExchanges), CaseName());

TEST_F(Auth, OAuthBearerNamesUserHostAndPort)
{
    pop.Auth = paOAuthBearer;
    pop.Password = "tok";
    server.Start();
    const std::string bearer = "n,a=bob,\x01host=127.0.0.1\x01port=" + std::to_string(server.Port())
        + "\x01"
          "auth=Bearer tok\x01\x01";
    Greeting({ "SASL OAUTHBEARER", "SASL-IR" })
        .Expect("AUTH OAUTHBEARER " + TIdSASLMechanism::Base64(bearer))
        .SendLine("+OK")
        .Expect("QUIT");
    pop.SetPort(server.Port());
    pop.OpenConnection();
    pop.CloseConnection();
    server.Finish();
}

// RFC 5034: an AUTH line longer than 255 octets is not sent; the token waits for the challenge.
TEST_F(Auth, ATokenTooLongForTheAuthLineFollowsTheEmptyChallenge)
{
    pop.Auth = paXOAuth2;
    pop.Password = std::string(300, 't');
    const std::string encoded = TIdSASLMechanism::Base64("user=bob\x01"
                                                         "auth=Bearer "
        + pop.Password + "\x01\x01");
    Greeting({ "SASL XOAUTH2", "SASL-IR" })
        .Expect("AUTH XOAUTH2")
        .SendLine("+ ")
        .Expect(encoded)
        .SendLine("+OK")
        .Expect("QUIT");
    Connect();
    pop.CloseConnection();
    server.Finish();
}

// The refusal names the mechanism and gives the server's text; the JSON challenge of a refused
// token is answered as the mechanism wants (empty for XOAUTH2, 0x01 for OAUTHBEARER).
TEST_F(Auth, ARefusedTokenGivesTheServersTextAndTheMechanism)
{
    pop.Auth = paXOAuth2;
    pop.Password = "tok";
    Greeting({ "SASL XOAUTH2", "SASL-IR" })
        .Expect("AUTH XOAUTH2 dXNlcj1ib2IBYXV0aD1CZWFyZXIgdG9rAQE=")
        .SendLine("+ eyJzdGF0dXMiOiI0MDEifQ==")
        .Expect("")
        .SendLine("-ERR [AUTH] Invalid token")
        .Expect("QUIT");
    ExpectLoginFails<EIdLoginRefused>("The server did not accept the user name and password (or token). The server "
                                      "refused AUTH XOAUTH2: [AUTH] Invalid token\r\n");
}

TEST_F(Auth, AnAuthAnsweredWithErrIsARefusalAndTheConnectionCloses)
{
    pop.Auth = paCramMD5;
    Greeting({ "SASL PLAIN" })
        .Expect("AUTH CRAM-MD5")
        .SendLine("-ERR Unsupported authentication mechanism.")
        .Expect("QUIT");
    ExpectLoginFails<EIdLoginRefused>("The server refused AUTH CRAM-MD5: Unsupported authentication mechanism.\r\n");
}

// The exchange is cancelled with "*" (RFC 5034, 4) and the connection closed; the error says why.
TEST_F(Auth, AChallengeThatIsNoBase64CancelsTheExchange)
{
    pop.Auth = paLogin;
    Greeting({ "SASL LOGIN" })
        .Expect("AUTH LOGIN")
        .SendLine("+ Username:")
        .Expect("*")
        .SendLine("-ERR Authentication aborted")
        .Expect("QUIT");
    ExpectLoginFails<EIdSASLError>("The server's challenge in AUTH LOGIN is not base64; the login was cancelled.");
}

TEST_F(Auth, AServerThatNeverStopsChallengingIsCancelled)
{
    pop.Auth = paXOAuth2;
    pop.Password = "tok";
    pop.MaxSASLChallenges = 3;
    Greeting({ "SASL XOAUTH2", "SASL-IR" }).Expect("AUTH XOAUTH2 dXNlcj1ib2IBYXV0aD1CZWFyZXIgdG9rAQE=");
    for (int k = 0; k < 3; ++k)
        server.SendLine("+ ").Expect("");
    server.SendLine("+ ").Expect("*").SendLine("-ERR aborted").Expect("QUIT");
    server.Start();
    pop.SetPort(server.Port());
    auto error = Raised<EIdSASLError>([&] { pop.OpenConnection(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(), "The server sent more than 3 challenges in AUTH XOAUTH2; the login was cancelled.");
    server.Finish();
}

// LOGIN has said all it has after the password; a server that asks again is not answered.
TEST_F(Auth, AChallengeAfterTheExchangeEndedIsCancelled)
{
    pop.Auth = paLogin;
    Greeting({ "SASL LOGIN" })
        .Expect("AUTH LOGIN")
        .SendLine("+ VXNlcm5hbWU6")
        .Expect("Ym9i")
        .SendLine("+ UGFzc3dvcmQ6")
        .Expect("c2VjcmV0")
        .SendLine("+ UGFzc3dvcmQ6")
        .Expect("*")
        .SendLine("-ERR aborted")
        .Expect("QUIT");
    server.Start();
    pop.SetPort(server.Port());
    auto error = Raised<EIdSASLError>([&] { pop.OpenConnection(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(),
        "The server went on with AUTH LOGIN after the exchange was complete; the login was cancelled.");
    server.Finish();
}

TEST_F(Auth, UserAndApopAskNoCapa)
{
    server.LoginSteps("bob", "secret").Expect("QUIT");
    Connect();
    pop.CloseConnection();
    server.Finish();
    EXPECT_EQ(server.Received(), "USER bob\r\nPASS secret\r\nQUIT\r\n");
}

// With STLS, CAPA and AUTH go out only inside TLS; a refused STLS sends neither.
TEST_F(Auth, NothingOfTheLoginGoesOutBeforeSTLS)
{
    pop.SetHost("localhost");
    pop.CAFile = TestCertificates().ca;
    pop.Security = psSTLS;
    pop.Auth = paPlain;
    server.SendLine("+OK ready")
        .Expect("STLS")
        .SendLine("+OK Begin TLS negotiation now.")
        .Expect("CAPA")
        .SendMultiLine("+OK", { "SASL PLAIN", "SASL-IR" })
        .Expect("AUTH PLAIN AGJvYgBzZWNyZXQ=")
        .SendLine("+OK")
        .Expect("QUIT");
    server.Start();
    TTLSRelay relay(server.Port(), TTLSRelay::Mode::kAfterSTLS);
    relay.Start();
    pop.SetPort(relay.Port());
    pop.OpenConnection();
    pop.CloseConnection();
    server.Finish();
}

TEST_F(Auth, ARefusedSTLSSendsNoCapaAndNoAuth)
{
    pop.Security = psSTLS;
    pop.Auth = paAuto;
    server.SendLine("+OK ready").Expect("STLS").SendLine("-ERR no TLS here").Expect("QUIT");
    server.Start();
    pop.SetPort(server.Port());
    EXPECT_TRUE(Raised<EIdSTLSRefused>([&] { pop.OpenConnection(); }));
    server.Finish();
    EXPECT_EQ(server.Received(), "STLS\r\nQUIT\r\n");
}

TEST(SASLMechanism, Base64IsStrict)
{
    EXPECT_EQ(TIdSASLMechanism::FromBase64("Ym9i"), "bob");
    EXPECT_EQ(TIdSASLMechanism::FromBase64(""), "");
    for (const char *bad : { "Ym9", "Ym9i!", "Username:", "Ym 9i", "=" })
        EXPECT_EQ(TIdSASLMechanism::FromBase64(bad), std::nullopt) << bad;
}

} // namespace
