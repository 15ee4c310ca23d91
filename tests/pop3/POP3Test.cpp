/*
 * Tests the POP3 client, TIdPOP3, in two ways: against a scripted server over a real loopback
 * connection (the Session fixture), and against a TMemoryIOHandler that supplies canned replies
 * and records what was sent. Session's SetUp points the client at the server's port. It records
 * every status text and every failed open's error message in shown, and counts disconnect events,
 * so that each test can check both the exchange on the wire and what a user could see. The
 * table-driven suites pin how STAT and LIST replies are parsed and how MD5 digests are rendered as
 * hex.
 */
#include "common/IdException.h"
#include "pop3/IdHashMessageDigest.h"
#include "pop3/IdPOP3.h"
#include "support/MemoryIOHandler.h"
#include "support/NamedCases.h"
#include "support/Raised.h"
#include "support/ScriptedServer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// A client of the scripted server that records what the window could ever show of it.
class Session : public testing::Test
{
protected:
    void SetUp() override
    {
        pop.SetHost("127.0.0.1");
        pop.SetPort(server.Port());
        pop.Username = "bob";
        pop.Password = "secret";
        // Only status texts arrive here; FailedOpen and some tests append error messages
        // themselves, so ExpectPasswordNeverShown covers both.
        pop.OnStatus = [this](TIdBaseComponent *, TIdStatus, const std::string &text) { shown.push_back(text); };
        pop.OnDisconnected = [this](TIdBaseComponent *) { ++disconnects; };
    }

    // Runs OpenConnection, which must fail; returns the error's message.
    template <class Error> std::string FailedOpen()
    {
        // When nothing of type Error is raised, an empty string is returned, so the caller's
        // comparison with the expected message fails instead of crashing.
        auto error = Raised<Error>([this] { pop.OpenConnection(); });
        if (!error)
            return {};
        shown.push_back(error->Message());
        return error->Message();
    }

    void ExpectPasswordNeverShown() const
    {
        // A plain substring search: any shown text that contains "secret" anywhere fails, and the
        // offending text is printed.
        for (const std::string &text : shown)
            EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    }

    TScriptedServer server;
    TIdPOP3 pop;
    std::vector<std::string> shown;
    int disconnects = 0;
};

TEST(POP3, Defaults)
{
    TIdPOP3 pop;
    EXPECT_EQ(pop.Port(), 110);
    EXPECT_FALSE(pop.APOP);
    EXPECT_EQ(pop.Host(), "");
    EXPECT_EQ(pop.ReadTimeout, 0);
    EXPECT_EQ(pop.MaxLineLength, 16384);
    EXPECT_EQ(pop.MaxLineAction, maException);
}

TEST_F(Session, LoginSendsUserAndPassThenQuitOnClose)
{
    server.LoginSteps("bob", "secret", "+OK ready").Expect("QUIT");
    server.Start();
    int connected = 0;
    pop.OnConnected = [&](TIdBaseComponent *) { ++connected; };
    pop.OpenConnection();
    EXPECT_EQ(connected, 1);
    EXPECT_TRUE(pop.IsConnected());
    pop.CloseConnection();
    EXPECT_FALSE(pop.IsConnected());
    EXPECT_EQ(disconnects, 1);
    server.Finish();
    EXPECT_EQ(server.Received(), "USER bob\r\nPASS secret\r\nQUIT\r\n");
    EXPECT_EQ(shown,
        (std::vector<std::string> { "Connecting to 127.0.0.1.", "Connected.", "Disconnecting.", "Disconnected." }));
}

TEST_F(Session, RefusedPasswordClosesAfterQuitAndAllowsANewLogin)
{
    // The refusal of PASS must still be followed by QUIT; the second connection checks that the
    // client can log in again afterwards.
    server.SendLine("+OK ready")
        .Expect("USER bob")
        .SendLine("+OK")
        .Expect("PASS secret")
        .SendLine("-ERR [AUTH] Authentication failed.")
        .Expect("QUIT")
        .NextConnection()
        .LoginSteps("bob", "secret");
    server.Start();
    auto error = Raised<EIdProtocolReplyError>([&] { pop.OpenConnection(); });
    ASSERT_TRUE(error);
    // A -ERR reply carries code 2 and a +OK reply code 1 (see RepliesInLowerCaseAreAccepted); the
    // message is the error's fixed sentence followed by the server's text, CR LF included.
    EXPECT_EQ(error->ReplyCode, 2);
    EXPECT_EQ(error->Message(),
        "The server did not accept the user name and password (or token). [AUTH] Authentication failed.\r\n");
    shown.push_back(error->Message());
    EXPECT_FALSE(pop.IsConnected());
    // The refused login counts as one disconnect, which means the client closed the connection
    // itself after sending QUIT.
    EXPECT_EQ(disconnects, 1);

    pop.OpenConnection();
    EXPECT_TRUE(pop.IsConnected());
    // DropSocket closes without sending QUIT; the second login's script expects none.
    pop.DropSocket();
    server.Finish();
    ExpectPasswordNeverShown();
}

TEST_F(Session, RepliesInLowerCaseAreAccepted)
{
    server.SendLine("+ok ready").Expect("USER bob").SendLine("+ok").Expect("PASS secret").SendLine("+Ok welcome");
    server.Start();
    pop.OpenConnection();
    EXPECT_EQ(pop.LastReply.NumericCode(), 1);
    EXPECT_EQ(pop.LastReply.TextCode(), "1");
    // The reply text keeps only what follows the status word, so "+Ok welcome" yields the single
    // line "welcome".
    EXPECT_EQ(pop.LastReply.Text, TStringList({ "welcome" }));
}

TEST_F(Session, AnUnrecognizedGreetingClosesTheConnection)
{
    server.SendLine("+OKAY ready").Expect("QUIT");
    server.Start();
    // The quoted header is the line without its first four characters: "+OKAY ready" yields "Y
    // ready".
    EXPECT_EQ(FailedOpen<EIdException>(), "Unrecognized POP3 Response Header:\n\"Y ready\r\n\"");
    EXPECT_FALSE(pop.IsConnected());
    server.Finish();
}

TEST_F(Session, AnUnrecognizedAnswerToThePasswordDoesNotShowIt)
{
    server.SendLine("+OK").Expect("USER bob").SendLine("+OK").Expect("PASS secret").SendLine("? what").Expect("QUIT");
    server.Start();
    // The same four-character cut turns "? what" into "at"; the test then checks that no shown
    // text contained the password.
    EXPECT_EQ(FailedOpen<EIdException>(), "Unrecognized POP3 Response Header:\n\"at\r\n\"");
    server.Finish();
    ExpectPasswordNeverShown();
}

TEST_F(Session, ApopSendsTheDigestOfTimestampAndPassword)
{
    // The example session of RFC 1939.
    server.SendLine("+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>")
        .Expect("APOP mrose c4c9334bac560ecc979e58001b3e22fb")
        .SendLine("+OK maildrop has 1 message (369 octets)");
    server.Start();
    pop.APOP = true;
    pop.Username = "mrose";
    pop.Password = "tanstaaf";
    pop.OpenConnection();
    EXPECT_TRUE(pop.IsConnected());
    // DropSocket again, because this script expects no QUIT.
    pop.DropSocket();
}

// Only a refusal of the password itself (PASS, or APOP's digest of it) is EIdLoginRefused, which the
// window answers by asking for the password again; a refused user name is not.
TEST_F(Session, ARefusedPasswordOrApopDigestIsALoginRefusal)
{
    server.SendLine("+OK ready")
        .Expect("USER bob")
        .SendLine("+OK")
        .Expect("PASS secret")
        .SendLine("-ERR wrong")
        .Expect("QUIT")
        .NextConnection()
        .SendLine("+OK ready <1896.697170952@dbc.mtview.ca.us>")
        .Expect("APOP bob 3f18b52881e44c0cc6067f46e0ced7bc")
        .SendLine("-ERR digest")
        .Expect("QUIT")
        .NextConnection()
        .SendLine("+OK ready")
        .Expect("USER bob")
        .SendLine("-ERR no such user")
        .Expect("QUIT");
    server.Start();
    auto pass = Raised<EIdLoginRefused>([&] { pop.OpenConnection(); });
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->Message(), " wrong\r\n");
    pop.APOP = true;
    auto apop = Raised<EIdLoginRefused>([&] { pop.OpenConnection(); });
    ASSERT_TRUE(apop);
    EXPECT_EQ(apop->Message(), " digest\r\n");
    pop.APOP = false;
    bool refusedAsLogin = false;
    bool refused = false;
    // EIdLoginRefused is caught first so that the two outcomes stay apart; the refused user name
    // must reach the second handler.
    try {
        pop.OpenConnection();
    } catch (const EIdLoginRefused &) {
        refusedAsLogin = true;
    } catch (const EIdProtocolReplyError &) {
        refused = true;
    }
    EXPECT_TRUE(refused);
    EXPECT_FALSE(refusedAsLogin);
    server.Finish();
}

TEST_F(Session, ApopWithoutATimestampIsRefusedBeforeAnyCommand)
{
    // The greeting opens a timestamp with '<' but never closes it with '>', so there is no
    // timestamp; the client then sends only QUIT and never APOP or USER, as the check of Received
    // shows.
    server.SendLine("+OK POP3 server ready <1896.697170952@dbc").Expect("QUIT");
    server.Start();
    pop.APOP = true;
    EXPECT_EQ(FailedOpen<EIdException>(), "Server do not support APOP (no timestamp)");
    EXPECT_FALSE(pop.IsConnected());
    server.Finish();
    EXPECT_EQ(server.Received(), "QUIT\r\n");
}

TEST_F(Session, ARefusedGreetingIsTheServersText)
{
    server.SendLine("-ERR too busy").Expect("QUIT");
    server.Start();
    // A refused greeting raises the reply error whose message is just the server's text after
    // "-ERR".
    EXPECT_EQ(FailedOpen<EIdProtocolReplyError>(), " too busy\r\n");
    server.Finish();
}

TEST_F(Session, CloseAfterThePeerClosedSendsNoQuit)
{
    // The server closes the connection after reading STAT, so MessageCount sees a graceful close.
    // The later CloseConnection then sends no QUIT, as Received shows.
    server.LoginSteps("bob", "secret").Expect("STAT").Close();
    server.Start();
    pop.OpenConnection();
    EXPECT_THROW(pop.MessageCount(), EIdConnClosedGracefully);
    pop.CloseConnection();
    server.Finish();
    EXPECT_EQ(server.Received(), "USER bob\r\nPASS secret\r\nSTAT\r\n");
}

TEST(POP3, AFailingQuitReplacesTheLoginError)
{
    // The canned replies are a greeting and a refusal of USER. The handler starts closed so that
    // OpenConnection opens it, and only the QUIT send fails, with error 10055.
    TMemoryIOHandler handler("+OK\r\n-ERR no such user\r\n");
    handler.Open = false;
    handler.FailSendIf = [](std::string_view bytes) { return bytes == "QUIT\r\n"; };
    handler.SendError = 10055;
    TIdPOP3 pop;
    int disconnects = 0;
    pop.OnDisconnected = [&](TIdBaseComponent *) { ++disconnects; };
    pop.SetIOHandler(&handler);
    auto error = Raised<EIdSocketError>([&] { pop.OpenConnection(); });
    ASSERT_TRUE(error);
    // The socket error from the failed QUIT is what the caller gets, not the refusal of USER.
    EXPECT_EQ(error->Message(), "Socket Error # 10055\r\nNo buffer space available.");
    EXPECT_FALSE(handler.Open) << "closed all the same";
    EXPECT_EQ(disconnects, 1);
}

TEST(POP3, CloseWithoutAConnectionSendsNothing)
{
    TIdPOP3 pop;
    std::vector<std::string> statuses;
    pop.OnStatus = [&](TIdBaseComponent *, TIdStatus, const std::string &text) { statuses.push_back(text); };
    // With nothing connected, closing still reports both status texts but sends nothing; any later
    // command raises EIdNotConnected.
    pop.CloseConnection();
    EXPECT_EQ(statuses, (std::vector<std::string> { "Disconnecting.", "Disconnected." }));
    EXPECT_THROW(pop.MessageCount(), EIdNotConnected);
}

struct CountRow {
    const char *name;
    const char *reply;
    std::int32_t count;
    const char *error; // the conversion's or the server's text when it fails
};

class MessageCount : public testing::TestWithParam<CountRow>
{
};

// Each row is a single STAT reply. No OpenConnection is called, and the connection must still be
// open afterwards, even when the reply was refused or could not be converted.
TEST_P(MessageCount, IsTheNumberBeforeTheFirstBlank)
{
    const CountRow &row = GetParam();
    TMemoryIOHandler handler(row.reply);
    TIdPOP3 pop;
    pop.SetIOHandler(&handler);
    if (!row.error) {
        EXPECT_EQ(pop.MessageCount(), row.count);
    } else {
        auto error = Raised<Exception>([&] { pop.MessageCount(); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Message(), row.error);
    }
    EXPECT_EQ(handler.Sent, "STAT\r\n");
    EXPECT_TRUE(pop.IsConnected());
}

// The count is the text between the first blank and the next one. "+OK 5" has no second blank, so
// the number is empty and conversion fails; "$1F" is read as hexadecimal 31; a bare "+OK" gives 0.
const CountRow kCountRows[] = {
    { "CountAndSize", "+OK 3 12345\r\n", 3, nullptr },
    { "BareOk", "+OK\r\n", 0, nullptr },
    { "Empty", "+OK 0 0\r\n", 0, nullptr },
    { "NoBlankGivesAnEmptyNumber", "+OK 5\r\n", 0, "'' is not a valid integer value" },
    { "NotANumber", "+OK many 10\r\n", 0, "'many' is not a valid integer value" },
    { "Hexadecimal", "+OK $1F 10\r\n", 31, nullptr },
    { "Refused", "-ERR busy\r\n", 0, " busy\r\n" },
};

INSTANTIATE_TEST_SUITE_P(Cases, MessageCount, testing::ValuesIn(kCountRows), CaseName());

struct SizeRow {
    const char *name;
    const char *reply;
    std::int32_t size;
};

class MessageSize : public testing::TestWithParam<SizeRow>
{
};

// MessageSize sends "LIST 2" and reads the size from the reply, or returns -1 when there is none.
TEST_P(MessageSize, IsTheNumberAfterTheFirstBlankOrMinusOne)
{
    const SizeRow &row = GetParam();
    TMemoryIOHandler handler(row.reply);
    TIdPOP3 pop;
    pop.SetIOHandler(&handler);
    EXPECT_EQ(pop.MessageSize(2), row.size);
    EXPECT_EQ(handler.Sent, "LIST 2\r\n");
}

// Both "2 4096" and "4096" alone give 4096. A trailing word or a bare "+OK" gives -1. The message
// number in the reply is not compared with the one asked for, so "7 10" gives 10.
const SizeRow kSizeRows[] = {
    { "NumberAndSize", "+OK 2 4096\r\n", 4096 },
    { "SizeAlone", "+OK 4096\r\n", 4096 },
    { "TrailingWord", "+OK 2 4096 octets\r\n", -1 },
    { "BareOk", "+OK\r\n", -1 },
    { "OtherNumberIsNotChecked", "+OK 7 10\r\n", 10 },
};

INSTANTIATE_TEST_SUITE_P(Cases, MessageSize, testing::ValuesIn(kSizeRows), CaseName());

TEST(POP3, RefusedListLeavesTheConnectionOpen)
{
    TMemoryIOHandler handler("-ERR no such message\r\n+OK 1 10\r\n");
    TIdPOP3 pop;
    pop.SetIOHandler(&handler);
    // The handler holds two replies: the refusal answers LIST 9, and the "+OK 1 10" that follows
    // answers the next command on the same connection.
    auto error = Raised<EIdProtocolReplyError>([&] { pop.MessageSize(9); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ReplyCode, 2);
    EXPECT_EQ(error->Message(), " no such message\r\n");
    EXPECT_EQ(pop.MessageSize(1), 10);
}

struct DigestRow {
    const char *name;
    const char *data;
    const char *hex;
};

class MD5 : public testing::TestWithParam<DigestRow>
{
};

// AsHex must return the 32-character lower-case hex form of the digest, which is the form APOP
// sends.
TEST_P(MD5, LowerCaseHexOfTheDigest) { EXPECT_EQ(TIdHashMessageDigest5::AsHex(GetParam().data), GetParam().hex); }

// Values of RFC 1321's test suite and RFC 1939's APOP example.
const DigestRow kDigestRows[] = {
    { "Empty", "", "d41d8cd98f00b204e9800998ecf8427e" },
    { "Abc", "abc", "900150983cd24fb0d6963f7d28e17f72" },
    { "MessageDigest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
    { "ApopExample", "<1896.697170952@dbc.mtview.ca.us>tanstaaf", "c4c9334bac560ecc979e58001b3e22fb" },
};

INSTANTIATE_TEST_SUITE_P(Cases, MD5, testing::ValuesIn(kDigestRows), CaseName());

} // namespace
