// The connection's life cycle, writes, socket errors and reply checking over an in-memory socket.
#include "common/IdException.h"
#include "support/MemoryIOHandler.h"
#include "support/NamedCases.h"
#include "support/Raised.h"
#include "transport/IdTCPClient.h"
#include "transport/IdTCPConnection.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Hooks a connection's status and disconnect events, and the connect event for TIdTCPClient and
// its subclasses, keeping the texts and counts for comparison.
struct Recorder {
    std::vector<std::string> statuses;
    int disconnects = 0;
    int connects = 0;

    template <class Connection> void Watch(Connection &connection)
    {
        connection.OnStatus
            = [this](TIdBaseComponent *, TIdStatus, const std::string &text) { statuses.push_back(text); };
        connection.OnDisconnected = [this](TIdBaseComponent *) { ++disconnects; };
        // The discarded branch is not instantiated for a plain TIdTCPConnection, so OnConnected is
        // only touched on clients.
        if constexpr (std::is_base_of_v<TIdTCPClient, Connection>)
            connection.OnConnected = [this](TIdBaseComponent *) { ++connects; };
    }
};

TEST(Connection, CloseOnANeverOpenedConnectionStillReportsAndNotifies)
{
    TIdTCPConnection connection;
    Recorder recorder;
    recorder.Watch(connection);
    // A close with no handler ever set still reports both texts and fires OnDisconnected once.
    connection.CloseConnection();
    EXPECT_EQ(recorder.statuses, (std::vector<std::string> { "Disconnecting.", "Disconnected." }));
    EXPECT_EQ(recorder.disconnects, 1);
    EXPECT_FALSE(connection.IsConnected());
}

TEST(Connection, WritingOnANeverOpenedConnectionIsNotConnected)
{
    TIdTCPConnection connection;
    // With no handler, writes and reads both raise EIdNotConnected.
    auto error = Raised<EIdNotConnected>([&] { connection.WriteLine("NOOP"); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "Not Connected");
    EXPECT_THROW(connection.ReadLine(), EIdNotConnected);
}

TEST(Connection, WritingNothingChecksNothing)
{
    TIdTCPConnection connection;
    // Empty writes return without checking for a connection, so nothing is raised even though
    // nothing is open.
    connection.WriteText("");
    connection.WriteRaw("x", 0);
}

TEST(Connection, WriteLineIsOneWriteOfTextAndLineEnd)
{
    TMemoryIOHandler handler;
    TIdTCPConnection connection;
    connection.SetIOHandler(&handler);
    connection.WriteLine("USER bob");
    // The text and CRLF leave in a single send.
    EXPECT_EQ(handler.Sent, "USER bob\r\n");
    EXPECT_EQ(handler.Sends, 1);
}

TEST(Connection, PartialSendsAreRepeatedAndCounted)
{
    TMemoryIOHandler handler;
    handler.SendLimit = 3;
    TIdTCPConnection connection;
    connection.SetIOHandler(&handler);
    std::vector<std::int32_t> counts;
    connection.OnWork = [&](TIdBaseComponent *, TWorkMode mode, std::int32_t count) {
        EXPECT_EQ(mode, wmWrite);
        counts.push_back(count);
    };
    connection.StartWork(wmWrite, 0);
    connection.WriteText("abcdefgh");
    connection.FinishWork(wmWrite);
    EXPECT_EQ(handler.Sent, "abcdefgh");
    EXPECT_EQ(counts, (std::vector<std::int32_t> { 3, 6, 8 }));
}

TEST(Connection, AfterAPeerCloseWritingRaisesClosedGracefully)
{
    TMemoryIOHandler handler("bye\r\n");
    TIdTCPConnection connection;
    Recorder recorder;
    recorder.Watch(connection);
    connection.SetIOHandler(&handler);
    EXPECT_EQ(connection.ReadLine(), "bye");
    // The second read finds the peer closed. After that, a write raises the same error without
    // sending anything.
    EXPECT_THROW(connection.ReadLine(), EIdConnClosedGracefully);
    auto error = Raised<EIdConnClosedGracefully>([&] { connection.WriteLine("QUIT"); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "Connection Closed Gracefully.");
    EXPECT_EQ(handler.Sent, "");
    // Noticed once, and once more by the explicit close.
    EXPECT_EQ(recorder.disconnects, 1);
    connection.CloseConnection();
    EXPECT_EQ(recorder.disconnects, 2);
    // The peer close reports only "Disconnected.", while the explicit close reports both texts.
    EXPECT_EQ(recorder.statuses, (std::vector<std::string> { "Disconnected.", "Disconnecting.", "Disconnected." }));
}

TEST(Connection, ShutDownOrAbortedReceiveDropsTheSocket)
{
    // For each of these receive error codes, the socket is closed before the error is raised, and
    // there is neither a status text nor an OnDisconnected.
    for (std::int32_t code : { 10058, 10053 }) {
        TMemoryIOHandler handler;
        handler.FailNextReceive(code);
        TIdTCPConnection connection;
        Recorder recorder;
        recorder.Watch(connection);
        connection.SetIOHandler(&handler);
        auto error = Raised<EIdSocketError>([&] { connection.ReadLine(); });
        ASSERT_TRUE(error) << code;
        EXPECT_EQ(error->SocketErrorCode, code);
        EXPECT_FALSE(handler.Open);
        EXPECT_TRUE(recorder.statuses.empty()) << "closed without a report";
        EXPECT_EQ(recorder.disconnects, 0) << "closed without an event";
    }
}

TEST(Connection, AbortedReceiveWithABufferedRestEndsTheLineEmpty)
{
    // One chunk of three bytes with no line end. FillReceiveBuffer buffers it, and then the
    // failing receive closes the socket, so the line ends as "" rather than raising. The next read
    // finds the socket closed.
    TMemoryIOHandler handler("abc", { 3 });
    TIdTCPConnection connection;
    connection.SetIOHandler(&handler);
    EXPECT_EQ(connection.FillReceiveBuffer(true, DefaultTimeLimit, true), 3);
    handler.FailNextReceive(10053);
    EXPECT_EQ(connection.ReadLine(), "");
    EXPECT_FALSE(handler.Open);
    EXPECT_THROW(connection.ReadLine(), EIdConnClosedGracefully);
}

TEST(Connection, OtherReceiveErrorsLeaveTheSocketOpen)
{
    TMemoryIOHandler handler("late\r\n");
    // For this code the error carries the formatted message, the socket stays open, and the input
    // can still be read afterwards.
    handler.FailNextReceive(10054);
    TIdTCPConnection connection;
    connection.SetIOHandler(&handler);
    auto error = Raised<EIdSocketError>([&] { connection.ReadLine(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->SocketErrorCode, 10054);
    EXPECT_EQ(error->Message(), "Socket Error # 10054\r\nConnection reset by peer.");
    EXPECT_TRUE(handler.Open);
    EXPECT_EQ(connection.ReadLine(), "late");
}

TEST(Connection, ResetOnSendDropsTheSocketOtherErrorsDoNot)
{
    {
        TMemoryIOHandler handler;
        // Every send fails. With 10054 the socket is closed; with 10055 it stays open and the
        // message is formatted for that code.
        handler.FailSendIf = [](std::string_view) { return true; };
        handler.SendError = 10054;
        TIdTCPConnection connection;
        connection.SetIOHandler(&handler);
        EXPECT_THROW(connection.WriteLine("X"), EIdSocketError);
        EXPECT_FALSE(handler.Open);
    }
    {
        TMemoryIOHandler handler;
        handler.FailSendIf = [](std::string_view) { return true; };
        handler.SendError = 10055;
        TIdTCPConnection connection;
        connection.SetIOHandler(&handler);
        auto error = Raised<EIdSocketError>([&] { connection.WriteLine("X"); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Message(), "Socket Error # 10055\r\nNo buffer space available.");
        EXPECT_TRUE(handler.Open);
    }
}

TEST(Connection, DroppingTheSocketDuringAWaitEndsTheReadWithAnError)
{
    TMemoryIOHandler handler;
    TIdTCPConnection connection;
    Recorder recorder;
    recorder.Watch(connection);
    connection.SetIOHandler(&handler);
    // OnWait runs while ReadLine waits for data. Dropping the socket there ends the read with
    // EIdConnClosedGracefully and reports no status text.
    handler.OnWait = [&] { connection.DropSocket(); };
    EXPECT_THROW(connection.ReadLine(), EIdConnClosedGracefully);
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_TRUE(recorder.statuses.empty());
}

TEST(Connection, AHandlerDestroyedElsewhereIsForgotten)
{
    TIdTCPConnection connection;
    {
        TMemoryIOHandler handler;
        connection.SetIOHandler(&handler);
        EXPECT_EQ(connection.IOHandler(), &handler);
    }
    // Destroying the handler clears the connection's pointer to it, so the next write raises
    // EIdNotConnected.
    EXPECT_EQ(connection.IOHandler(), nullptr);
    EXPECT_THROW(connection.WriteLine("X"), EIdNotConnected);
}

// One command case: the server's reply, the allowed codes, the code expected back (0 when refused)
// and the message expected when refused.
struct SendCommandRow {
    const char *name;
    const char *reply;
    TIdReplyCodes allowed;
    std::int32_t result; // 0: refused
    const char *message;
};

class SendCommand : public testing::TestWithParam<SendCommandRow>
{
};

TEST_P(SendCommand, ChecksTheReplyCode)
{
    const SendCommandRow &row = GetParam();
    TMemoryIOHandler handler(row.reply);
    TIdTCPConnection connection;
    connection.SetIOHandler(&handler);
    if (row.result != 0) {
        EXPECT_EQ(connection.SendCommand("CMD", row.allowed), row.result);
    } else {
        // A refused reply raises with the reply's numeric code and its text, each line ended by
        // CRLF.
        auto error = Raised<EIdProtocolReplyError>([&] { connection.SendCommand("CMD", row.allowed); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->ReplyCode, connection.LastReply.NumericCode());
        EXPECT_EQ(error->Message(), row.message);
        EXPECT_TRUE(connection.IsConnected()) << "a refused reply leaves the connection open";
    }
    EXPECT_EQ(handler.Sent, "CMD\r\n");
}

// An empty allowed list accepts any code. A refused multi-line reply joins its lines, and the text
// code "+OK" matches no number in the list.
const SendCommandRow kSendCommandRows[] = {
    { "EmptyListAcceptsAll", "550 denied\r\n", {}, 550, "" },
    { "AllowedCode", "250 fine\r\n", { 250 }, 250, "" },
    { "OneOfSeveral", "251 fine\r\n", { 250, 251 }, 251, "" },
    { "Refused", "550 denied\r\n", { 250 }, 0, "denied\r\n" },
    { "RefusedMultiLine", "550-one\r\n550 two\r\n", { 250 }, 0, "one\r\ntwo\r\n" },
    { "TextCodeIsNoNumber", "+OK hi\r\n", { 1 }, 0, "hi\r\n" },
};

INSTANTIATE_TEST_SUITE_P(Cases, SendCommand, testing::ValuesIn(kSendCommandRows), CaseName());

TEST(SendCommandSingleCode, MinusOneAcceptsEveryReply)
{
    TMemoryIOHandler handler("550 denied\r\n250 ok\r\n");
    TIdTCPConnection connection;
    connection.SetIOHandler(&handler);
    // A single code of -1 accepts any reply. A 250 reply against 251 raises with code 250 and the
    // text "ok".
    EXPECT_EQ(connection.SendCommand("A", -1), 550);
    auto error = Raised<EIdProtocolReplyError>([&] { connection.SendCommand("B", 251); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ReplyCode, 250);
    EXPECT_EQ(error->Message(), "ok\r\n");
    EXPECT_EQ(connection.LastReply.TextCode(), "250");
}

TEST(Client, OpenConnectionOnAnOpenConnectionIsAlreadyConnected)
{
    TMemoryIOHandler handler;
    TIdTCPClient client;
    client.SetIOHandler(&handler);
    // An open handler makes OpenConnection raise before SocketConnect is called.
    auto error = Raised<EIdAlreadyConnected>([&] { client.OpenConnection(); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "Already connected.");
    EXPECT_EQ(handler.Connects, 0);
}

TEST(Client, ReconnectsWithTheKeptHandlerAfterAPeerClose)
{
    // The handler starts closed, so OpenConnection connects it. "left over" has no line end, so
    // the second ReadLine gives "" and the client ends up disconnected.
    TMemoryIOHandler handler("+OK\r\nleft over");
    handler.Open = false;
    TIdTCPClient client;
    Recorder recorder;
    recorder.Watch(client);
    client.SetHost("server");
    client.SetIOHandler(&handler);
    client.OpenConnection();
    EXPECT_EQ(recorder.connects, 1);
    EXPECT_EQ(client.ReadLine(), "+OK");
    EXPECT_EQ(client.ReadLine(), "");
    EXPECT_FALSE(client.IsConnected());

    handler.Input = "+OK again\r\n";
    handler.InputPosition = 0;
    client.OpenConnection();
    EXPECT_EQ(client.IOHandler(), &handler);
    EXPECT_EQ(handler.Connects, 2);
    EXPECT_EQ(client.ReceiveBuffer().Size(), 0) << "the rest of the old connection is gone";
    EXPECT_EQ(client.ReadLine(), "+OK again");
    EXPECT_EQ(recorder.connects, 2);
    EXPECT_EQ(recorder.statuses, (std::vector<std::string> { "Connected.", "Disconnected.", "Connected." }));
}

TEST(Client, AFailedConnectDropsTheSocketAndKeepsTheHandler)
{
    struct Refusing : TMemoryIOHandler {
        void SocketConnect(const std::string &, std::int32_t, const std::string &, std::int32_t, std::int32_t) override
        {
            // Marks the socket open before failing, so the test can see OpenConnection close it
            // again.
            Open = true; // the socket exists; the connect fails
            throw EIdSocketError(10061, "Socket Error # 10061\r\nConnection refused.");
        }
    } handler;
    handler.Open = false;
    TIdTCPClient client;
    Recorder recorder;
    recorder.Watch(client);
    client.SetIOHandler(&handler);
    EXPECT_THROW(client.OpenConnection(), EIdSocketError);
    EXPECT_FALSE(handler.Open);
    EXPECT_EQ(client.IOHandler(), &handler);
    // A failed connect fires no OnConnected and reports no status text.
    EXPECT_EQ(recorder.connects, 0);
    EXPECT_TRUE(recorder.statuses.empty());
}

// The time limit the connect is given: the caller's, else the read time-out's (a wait for the server
// like any other, and no longer than the default connect's), else the default.
struct ConnectLimitRow {
    const char *name;
    std::int32_t readTimeout;
    std::int32_t asked;
    std::int32_t given;
};

// An asked limit of 0 counts as the default. A 300000 read time-out is capped at the default
// connect's 120000, and the caller's NoTimeLimit wins over any read time-out.
const ConnectLimitRow kConnectLimits[] = {
    { "no_read_timeout_default", 0, DefaultTimeLimit, DefaultTimeLimit },
    { "no_read_timeout_zero_is_default", 0, 0, DefaultTimeLimit },
    { "read_timeout_for_the_default", 1000, DefaultTimeLimit, 1000 },
    { "read_timeout_for_zero", 1000, 0, 1000 },
    { "read_timeout_past_the_default_connect", 300000, DefaultTimeLimit, 120000 },
    { "the_caller_s_limit_wins", 1000, 5000, 5000 },
    { "the_caller_s_no_limit_wins", 1000, NoTimeLimit, NoTimeLimit },
};

class ConnectLimit : public testing::TestWithParam<ConnectLimitRow>
{
};

TEST_P(ConnectLimit, ComesFromTheCallerTheReadTimeoutOrTheDefault)
{
    // Records the limit SocketConnect is given, then connects as the memory handler normally does.
    struct Recording : TMemoryIOHandler {
        std::int32_t given = 0;
        void SocketConnect(const std::string &host, std::int32_t port, const std::string &boundIP,
            std::int32_t boundPort, std::int32_t timeLimit) override
        {
            given = timeLimit;
            TMemoryIOHandler::SocketConnect(host, port, boundIP, boundPort, timeLimit);
        }
    } handler;
    // A closed handler lets OpenConnection connect instead of raising EIdAlreadyConnected.
    handler.Open = false;
    TIdTCPClient client;
    client.SetIOHandler(&handler);
    client.ReadTimeout = GetParam().readTimeout;
    client.OpenConnection(GetParam().asked);
    EXPECT_EQ(handler.given, GetParam().given);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnectLimit, testing::ValuesIn(kConnectLimits), CaseName());

} // namespace
