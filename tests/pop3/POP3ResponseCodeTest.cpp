// The response codes of "-ERR" (RFC 2449, RFC 3206): each one's sentence before the server's text,
// at the greeting, after PASS and after AUTH; which refusals say the password was wrong; and CAPA's
// LOGIN-DELAY, which the header cache remembers with the last login.
#include "pop3/POP3ResponseCode.h"

#include "pop3/IdPOP3.h"
#include "pop3/IdPOP3HeaderCache.h"
#include "support/NamedCases.h"
#include "support/Raised.h"
#include "support/ScriptedServer.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace
{

// One case for ResponseCodeOf: the row's name, the text that follows "-ERR" on the reply line, and
// the code expected back.
struct CodeRow {
    const char *name;
    const char *text;
    TPOP3ResponseCode code;
};

// The name of a code is matched without regard to case, and a deeper level is read as its first
// two (SYS/TEMP/QUOTA gives SysTemp). The blank after "-ERR" may be missing. SYS alone, an unknown
// word, a code that is not at the front, an unclosed bracket and an empty text all give None.
const CodeRow kCodes[] = {
    { "Auth", " [AUTH] Authentication failed.", TPOP3ResponseCode::Auth },
    { "LowerCase", " [auth] no", TPOP3ResponseCode::Auth },
    { "SysTemp", " [SYS/TEMP] Try later", TPOP3ResponseCode::SysTemp },
    { "SysPerm", " [SYS/PERM] Account disabled", TPOP3ResponseCode::SysPerm },
    { "DeeperInTheHierarchy", " [SYS/TEMP/QUOTA] busy", TPOP3ResponseCode::SysTemp },
    { "InUse", " [IN-USE] Mailbox locked", TPOP3ResponseCode::InUse },
    { "LoginDelay", " [LOGIN-DELAY] Too soon", TPOP3ResponseCode::LoginDelay },
    { "NoBlankInFront", "[IN-USE] locked", TPOP3ResponseCode::InUse },
    { "SysAlone", " [SYS] what", TPOP3ResponseCode::None },
    { "UnknownCode", " [AUTHORIZE] no", TPOP3ResponseCode::None },
    { "CodeNotAtTheFront", " no [AUTH]", TPOP3ResponseCode::None },
    { "Unclosed", " [AUTH no", TPOP3ResponseCode::None },
    { "Empty", "", TPOP3ResponseCode::None },
};

class Codes : public testing::TestWithParam<CodeRow>
{
};

// Each row's text goes straight to ResponseCodeOf, with no server involved.
TEST_P(Codes, AreFoundAtTheFrontOfTheText) { EXPECT_EQ(ResponseCodeOf(GetParam().text), GetParam().code); }

INSTANTIATE_TEST_SUITE_P(Cases, Codes, testing::ValuesIn(kCodes), CaseName());

// Talks to the scripted server directly on the loopback address, so no TLS or relay is involved.
class ResponseCodes : public testing::Test
{
protected:
    void SetUp() override
    {
        pop.SetHost("127.0.0.1");
        pop.Username = "bob";
        pop.Password = "secret";
        pop.ReadTimeout = 10000;
    }

    // Runs the script; the login must fail with E, whose message is returned.
    template <typename E> std::optional<E> LoginFails()
    {
        server.Start();
        pop.SetPort(server.Port());
        // The optional stays empty when OpenConnection does not raise E, so callers check it
        // before reading the error.
        auto error = Raised<E>([&] { pop.OpenConnection(); });
        // A refused login must not leave the client connected, even though QUIT was sent.
        EXPECT_FALSE(pop.IsConnected());
        server.Finish();
        return error;
    }

    TScriptedServer server;
    TIdPOP3 pop;
};

// Each code after PASS: its sentence, then the server's text as it came; and whether another
// password could do.
struct RefusalRow {
    const char *name;
    // The whole line the server sends, "-ERR" included.
    const char *reply;
    // Empty when the reply carries no code; the message is then the server's text alone.
    const char *sentence;
    // Only AUTH and a reply with no code say the password itself was wrong. Temporary, lasting,
    // in-use and delay refusals do not, since another password would not help.
    bool passwordRefused;
};

const RefusalRow kRefusals[] = {
    { "Auth", "-ERR [AUTH] Authentication failed.", "The server did not accept the user name and password (or token).",
        true },
    { "SysTemp", "-ERR [SYS/TEMP] Database down", "The server reports a temporary problem; try again later.", false },
    { "SysPerm", "-ERR [SYS/PERM] Account disabled",
        "The server reports a lasting problem that waiting will not mend; ask the mail provider.", false },
    { "InUse", "-ERR [IN-USE] Mailbox locked",
        "The mailbox is in use by another session (another mail program, or one still closing); try again when it "
        "has finished.",
        false },
    { "LoginDelay", "-ERR [LOGIN-DELAY] Too soon",
        "The server allows a login to this mailbox only so often; wait a while before trying again.", false },
    { "NoCode", "-ERR Authentication failed.", "", true },
};

class Refusals : public ResponseCodes, public testing::WithParamInterface<RefusalRow>
{
};

TEST_P(Refusals, AfterPassSayWhatTheCodeMeansBeforeTheServersText)
{
    const RefusalRow &row = GetParam();
    server.SendLine("+OK ready")
        .Expect("USER bob")
        .SendLine("+OK")
        .Expect("PASS secret")
        .SendLine(row.reply)
        .Expect("QUIT");
    pop.Auth = paUser;
    auto error = LoginFails<EIdLoginRefused>();
    ASSERT_TRUE(error);
    // substr(4) drops "-ERR" but keeps the blank after it, so the sentence can be joined without a
    // separator. For example, the Auth row gives " [AUTH] Authentication failed.\r\n".
    const std::string text = std::string(row.reply).substr(4) + "\r\n";
    EXPECT_EQ(error->Message(), *row.sentence ? std::string(row.sentence) + text : text);
    EXPECT_EQ(error->PasswordRefused(), row.passwordRefused);
}

TEST_P(Refusals, AfterAuthSayWhatTheCodeMeansBeforeTheMechanism)
{
    const RefusalRow &row = GetParam();
    pop.Auth = paPlain;
    // SASL-IR lets the initial response ride on the AUTH line itself, so no "+" challenge is
    // scripted before the refusal.
    server.SendLine("+OK ready")
        .Expect("CAPA")
        .SendMultiLine("+OK", { "SASL PLAIN", "SASL-IR" })
        .Expect("AUTH PLAIN AGJvYgBzZWNyZXQ=")
        .SendLine(row.reply)
        .Expect("QUIT");
    auto error = LoginFails<EIdLoginRefused>();
    ASSERT_TRUE(error);
    // The text after the colon keeps its leading blank from substr(4).
    const std::string refused = "The server refused AUTH PLAIN:" + std::string(row.reply).substr(4) + "\r\n";
    // Unlike after PASS, the sentence and the refusal are joined by a blank. For the Auth row this
    // gives "...(or token). The server refused AUTH PLAIN: [AUTH] Authentication failed.\r\n".
    EXPECT_EQ(error->Message(), *row.sentence ? std::string(row.sentence) + " " + refused : refused);
    EXPECT_EQ(error->PasswordRefused(), row.passwordRefused);
}

INSTANTIATE_TEST_SUITE_P(Cases, Refusals, testing::ValuesIn(kRefusals), CaseName());

// A server that cannot serve now says so in its greeting; the error is no login refusal.
TEST_F(ResponseCodes, AGreetingWithACodeSaysWhatItMeans)
{
    // A refusal at the greeting raises EIdProtocolReplyError rather than EIdLoginRefused, and the
    // client still says QUIT.
    server.SendLine("-ERR [SYS/TEMP] Too many connections").Expect("QUIT");
    auto error = LoginFails<EIdProtocolReplyError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(),
        "The server reports a temporary problem; try again later. [SYS/TEMP] Too many connections\r\n");
}

// After the login a command's refusal with a code says the same.
TEST_F(ResponseCodes, ACommandRefusedWithACodeSaysWhatItMeans)
{
    pop.Auth = paUser;
    server.LoginSteps("bob", "secret").Expect("STAT").SendLine("-ERR [SYS/PERM] Mail store damaged");
    server.Start();
    pop.SetPort(server.Port());
    pop.OpenConnection();
    // A coded refusal of a command after the login takes the same sentence as one at the greeting.
    auto error = Raised<EIdProtocolReplyError>([&] { pop.MessageCount(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(),
        "The server reports a lasting problem that waiting will not mend; ask the mail provider. [SYS/PERM] Mail store "
        "damaged\r\n");
    // The script expects no QUIT, so the socket is dropped rather than closed with one.
    pop.DropSocket();
    server.Finish();
}

struct DelayRow {
    const char *name;
    const char *capability;
    // The LoginDelay expected once the capability is parsed; 0 means none.
    std::int32_t delay;
};

// The name is matched without regard to case, and a word after the number is ignored. A
// non-number, a negative value or 90000 (more than a day's 86400 seconds) all give 0, the same as
// when the capability is missing.
const DelayRow kDelays[] = {
    { "Plain", "LOGIN-DELAY 900", 900 },
    { "PerUser", "LOGIN-DELAY 300 USER", 300 },
    { "LowerCase", "login-delay 60", 60 },
    { "Zero", "LOGIN-DELAY 0", 0 },
    { "NoNumber", "LOGIN-DELAY soon", 0 },
    { "Negative", "LOGIN-DELAY -5", 0 },
    { "MoreThanADay", "LOGIN-DELAY 90000", 0 },
    { "Missing", "TOP", 0 },
};

class Delays : public ResponseCodes, public testing::WithParamInterface<DelayRow>
{
};

TEST_P(Delays, CapaGivesTheLoginDelay)
{
    pop.Auth = paUser;
    // The client sends CAPA only after USER and PASS here, and LoginDelay is read from that reply.
    server.LoginSteps("bob", "secret").Expect("CAPA").SendMultiLine("+OK", { "UIDL", GetParam().capability });
    server.Start();
    pop.SetPort(server.Port());
    pop.OpenConnection();
    // LoginTime is set once the login succeeds, so it must be positive here.
    EXPECT_GT(pop.LoginTime(), 0);
    EXPECT_EQ(pop.Capabilities().LoginDelay, GetParam().delay);
    pop.DropSocket();
    server.Finish();
}

INSTANTIATE_TEST_SUITE_P(Cases, Delays, testing::ValuesIn(kDelays), CaseName());

class LoginDelayCache : public testing::Test
{
protected:
    // Under gtest's temporary folder, and removed before and after each test so no cache file
    // carries over between tests.
    std::string folder = (std::filesystem::path(testing::TempDir()) / "login-delay-cache").string();
    LoginDelayCache() { std::filesystem::remove_all(folder); }
    ~LoginDelayCache() override { std::filesystem::remove_all(folder); }
    // Every call uses the same host, port, user and security, so Save and the test read and write
    // the same cache.
    TIdPOP3HeaderCache Cache() { return TIdPOP3HeaderCache(folder, "pop.example", 110, "bob", psNone); }
    void Save(std::int32_t delay, std::int64_t lastLogin)
    {
        TIdPOP3HeaderCache cache = Cache();
        // Load returns true even when no cache file exists yet, as on the first Save after the
        // folder was removed.
        ASSERT_TRUE(cache.Load());
        TIdPOP3Capabilities capabilities;
        capabilities.UIDL = true;
        capabilities.LoginDelay = delay;
        cache.SetCapabilities(capabilities);
        // Kept in the same unit as the delay, since LoginWait subtracts the two directly.
        cache.SetLastLogin(lastLogin);
        ASSERT_TRUE(cache.Save());
    }
};

// The wait counts from the last login the file remembers; a clock set back waits no more than the
// delay itself.
TEST_F(LoginDelayCache, RemembersTheDelayAndTheLastLogin)
{
    Save(900, 1'800'000'000);
    TIdPOP3HeaderCache cache = Cache();
    ASSERT_TRUE(cache.Load());
    ASSERT_TRUE(cache.Capabilities());
    EXPECT_EQ(cache.Capabilities()->LoginDelay, 900);
    EXPECT_TRUE(cache.Capabilities()->UIDL);
    // The wait is the delay minus the time since the last login, floored at 0: 600 after the login
    // leaves 300, and 900 or more after leaves 0.
    EXPECT_EQ(cache.LoginWait(1'800'000'000), 900);
    EXPECT_EQ(cache.LoginWait(1'800'000'600), 300);
    EXPECT_EQ(cache.LoginWait(1'800'000'900), 0);
    EXPECT_EQ(cache.LoginWait(1'800'090'000), 0);
    // A clock 100,000,000 before the last login still waits only 900, the delay itself.
    EXPECT_EQ(cache.LoginWait(1'700'000'000), 900);
}

TEST_F(LoginDelayCache, NoDelayOrNoLoginMeansNoWait)
{
    Save(0, 1'800'000'000);
    TIdPOP3HeaderCache cache = Cache();
    ASSERT_TRUE(cache.Load());
    // A delay of 0 means no wait, even right at the last login.
    EXPECT_EQ(cache.LoginWait(1'800'000'000), 0);
    Save(900, 0);
    // Loading again picks up what the second Save wrote; a last login of 0 then means no wait
    // despite the delay of 900.
    ASSERT_TRUE(cache.Load());
    EXPECT_EQ(cache.LoginWait(1'800'000'000), 0);
}

} // namespace
