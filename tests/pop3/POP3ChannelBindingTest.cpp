// SCRAM bound to the TLS connection (RFC 5802's -PLUS mechanisms, RFC 9266's tls-exporter): over TLS
// the reader takes SCRAM-SHA-256-PLUS where the server offers it, and the server, a SCRAM server of
// GNU SASL on the relay's side of the same connection, finds the binding it computed itself. A man
// in the middle has a binding of his own, and the login fails.
#include "pop3/IdPOP3.h"
#include "support/Raised.h"
#include "support/ScriptedServer.h"
#include "support/TLSRelay.h"

#include <gsasl.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace
{

std::string Base64(const std::string &bytes)
{
    char *out = nullptr;
    std::size_t size = 0;
    EXPECT_EQ(gsasl_base64_to(bytes.data(), bytes.size(), &out, &size), GSASL_OK);
    std::string text(out, size);
    gsasl_free(out);
    return text;
}

std::string FromBase64(const std::string &text)
{
    char *out = nullptr;
    std::size_t size = 0;
    EXPECT_EQ(gsasl_base64_from(text.data(), text.size(), &out, &size), GSASL_OK);
    std::string bytes(out ? out : "", size);
    gsasl_free(out);
    return bytes;
}

// The server's side of one SCRAM exchange, for the password "secret". Each step takes the client's
// base64 and gives the server's, or "-ERR" once the library refused the client.
class TScramServer
{
public:
    ~TScramServer()
    {
        if (session_)
            gsasl_finish(session_);
        if (context_)
            gsasl_done(context_);
    }

    // The relay's binding, read when the exchange starts (after the handshake); wrongBinding puts
    // another in its place, as a relay in the middle of two TLS connections would have.
    std::string Step(const std::string &mechanism, const std::string &clientBase64,
        const std::optional<os::TlsChannelBinding> &binding, bool wrongBinding)
    {
        if (!session_) {
            EXPECT_EQ(gsasl_init(&context_), GSASL_OK);
            EXPECT_EQ(gsasl_server_start(context_, mechanism.c_str(), &session_), GSASL_OK);
            gsasl_property_set(session_, GSASL_PASSWORD, "secret");
            if (binding) {
                const std::string bytes = wrongBinding ? std::string(binding->data.size(), 'x') : binding->data;
                gsasl_property_set(session_,
                    binding->type == "tls-exporter" ? GSASL_CB_TLS_EXPORTER : GSASL_CB_TLS_UNIQUE,
                    Base64(bytes).c_str());
            }
        }
        char *out = nullptr;
        const int rc = gsasl_step64(session_, clientBase64.c_str(), &out);
        std::string answer = out ? out : "";
        gsasl_free(out);
        if (rc != GSASL_OK && rc != GSASL_NEEDS_MORE)
            return "-ERR [AUTH] Authentication failed.";
        done_ = rc == GSASL_OK;
        return "+ " + answer;
    }

    bool Done() const { return done_; }

private:
    Gsasl *context_ = nullptr;
    Gsasl_session *session_ = nullptr;
    bool done_ = false;
};

class ChannelBinding : public testing::Test
{
protected:
    void SetUp() override
    {
        pop.SetHost("localhost");
        pop.CAFile = TestCertificates().ca;
        pop.Security = psTLS;
        pop.Username = "bob";
        pop.Password = "secret";
        pop.ReadTimeout = 10000;
    }

    // A greeting, CAPA with these SASL mechanisms and SASL-IR, then the SCRAM exchange the server
    // works out: "AUTH <mechanism> <client-first>", the client's final message, and its empty
    // answer to the server's last challenge before "+OK".
    void ScriptScram(const std::string &mechanisms, bool wrongBinding = false)
    {
        server.SendLine("+OK ready")
            .Expect("CAPA")
            .SendMultiLine("+OK", { "SASL " + mechanisms, "SASL-IR" })
            .Answer([this, wrongBinding](const std::string &line) {
                const std::size_t blank = line.rfind(' ');
                authLine = line.substr(0, blank);
                clientFirst = FromBase64(line.substr(blank + 1));
                if (authLine.size() < 5)
                    return std::string("-ERR not an AUTH line");
                return scram.Step(authLine.substr(5), line.substr(blank + 1), relay->ChannelBinding(), wrongBinding);
            })
            .Answer([this, wrongBinding](const std::string &line) {
                return scram.Step({}, line, relay->ChannelBinding(), wrongBinding);
            });
        if (!wrongBinding)
            server.Expect("").SendLine("+OK Logged in.");
        server.Expect("QUIT");
    }

    void Start()
    {
        server.Start();
        relay.emplace(server.Port(), TTLSRelay::Mode::kImplicit);
        relay->Start();
        pop.SetPort(relay->Port());
    }

    TScriptedServer server;
    std::optional<TTLSRelay> relay;
    TScramServer scram;
    TIdPOP3 pop;
    std::string authLine;
    std::string clientFirst;
};

TEST_F(ChannelBinding, AutoBindsScramToTheTlsConnection)
{
    pop.Auth = paAuto;
    ScriptScram("PLAIN SCRAM-SHA-256 SCRAM-SHA-256-PLUS");
    Start();
    pop.OpenConnection();
    EXPECT_TRUE(scram.Done());
    pop.CloseConnection();
    server.Finish();
    EXPECT_EQ(authLine, "AUTH SCRAM-SHA-256-PLUS");
    // TLS 1.3 binds by the exporter (RFC 9266).
    EXPECT_TRUE(clientFirst.starts_with("p=tls-exporter,,")) << clientFirst;
}

TEST_F(ChannelBinding, ScramAskedForByNameIsBoundWhereTheServerOffersIt)
{
    pop.Auth = paScramSHA256;
    ScriptScram("SCRAM-SHA-256 SCRAM-SHA-256-PLUS");
    Start();
    pop.OpenConnection();
    pop.CloseConnection();
    server.Finish();
    EXPECT_EQ(authLine, "AUTH SCRAM-SHA-256-PLUS");
}

TEST_F(ChannelBinding, AServerInTheMiddleHasAnotherBindingAndTheLoginFails)
{
    pop.Auth = paAuto;
    ScriptScram("SCRAM-SHA-256 SCRAM-SHA-256-PLUS", true);
    Start();
    EXPECT_TRUE(Raised<EIdLoginRefused>([&] { pop.OpenConnection(); }));
    server.Finish();
    EXPECT_FALSE(scram.Done());
}

// Without -PLUS on offer, SCRAM over TLS logs in unbound, as the server asks.
TEST_F(ChannelBinding, WithoutPlusOnOfferScramOverTlsIsUnbound)
{
    pop.Auth = paAuto;
    ScriptScram("SCRAM-SHA-256");
    Start();
    pop.OpenConnection();
    pop.CloseConnection();
    server.Finish();
    EXPECT_EQ(authLine, "AUTH SCRAM-SHA-256");
    EXPECT_TRUE(clientFirst.starts_with("n,,")) << clientFirst;
}

TEST_F(ChannelBinding, WithoutTlsPlusIsNeverChosenAndScramSaysNoBinding)
{
    pop.Security = psNone;
    pop.SetHost("127.0.0.1");
    pop.Auth = paAuto;
    server.SendLine("+OK ready")
        .Expect("CAPA")
        .SendMultiLine("+OK", { "SASL SCRAM-SHA-256-PLUS SCRAM-SHA-256", "SASL-IR" })
        .Answer([](const std::string &line) {
            EXPECT_TRUE(line.starts_with("AUTH SCRAM-SHA-256 ")) << line;
            EXPECT_TRUE(FromBase64(line.substr(line.rfind(' ') + 1)).starts_with("n,,"));
            return std::string("-ERR [AUTH] no");
        })
        .Expect("QUIT");
    server.Start();
    pop.SetPort(server.Port());
    EXPECT_TRUE(Raised<EIdLoginRefused>([&] { pop.OpenConnection(); }));
    server.Finish();
}

} // namespace
