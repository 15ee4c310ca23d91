// The connection over real loopback sockets: connecting, the socket layer's reports and errors,
// time-limited connects, waits in anti-freeze slices, and closing the socket from a window event
// while an operation waits.
#include "os/Socket.h"

#include "common/IdException.h"
#include "os/System.h"
#include "support/Raised.h"
#include "support/ScriptedServer.h"
#include "support/StubAntiFreeze.h"
#include "transport/IdAntiFreezeBase.h"
#include "transport/IdIOHandlerSocket.h"
#include "transport/IdTCPClient.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace std::chrono_literals;

// A loopback port with a bound socket that does not listen: a connect to it is refused.
struct RefusingPort {
    os::TcpSocket socket;
    int port = 0;
    RefusingPort()
    {
        EXPECT_EQ(socket.Create(), 0);
        EXPECT_EQ(socket.Bind("127.0.0.1", 0), 0);
        std::string ip;
        socket.LocalAddress(ip, port);
    }
};

// A loopback port whose listen queue is full: the system drops further connection requests, so a
// connect to it waits until it gives up.
struct UnansweringPort {
    os::TcpSocket listener;
    os::TcpSocket filler;
    int port = 0;
    UnansweringPort()
    {
        EXPECT_EQ(listener.Listen("127.0.0.1", 0, 0), 0);
        std::string ip;
        listener.LocalAddress(ip, port);
        EXPECT_EQ(filler.Create(), 0);
        EXPECT_EQ(filler.Connect("127.0.0.1", port), 0);
    }
};

struct Report {
    bool fromHandler;
    std::string text;
    bool operator==(const Report &) const = default;
};

void PrintTo(const Report &report, std::ostream *out)
{
    *out << (report.fromHandler ? "handler: " : "client: ") << report.text;
}

class Sockets : public testing::Test
{
protected:
    void Watch()
    {
        client.OnStatus = [this](TIdBaseComponent *sender, TIdStatus, const std::string &text) {
            reports.push_back({ sender != &client, text });
        };
        client.OnDisconnected = [this](TIdBaseComponent *) { ++disconnects; };
    }
    void Connect(std::int32_t timeLimit = DefaultTimeLimit)
    {
        client.SetHost("127.0.0.1");
        client.SetPort(server.Port());
        client.OpenConnection(timeLimit);
    }
    static std::int64_t Now() { return os::MonotonicMilliseconds(); }

    TScriptedServer server;
    TIdTCPClient client;
    std::vector<Report> reports;
    int disconnects = 0;
};

TEST_F(Sockets, ReadsLinesDrippedByteByByteAndInChunks)
{
    server.Drip("+OK hello\r\n").SendChunked("line one\r\nline two\nlast\r\n", 3, 2ms).Expect("QUIT");
    server.Start();
    Connect();
    EXPECT_EQ(client.ReadLine(), "+OK hello");
    EXPECT_EQ(client.ReadLine(), "line one");
    EXPECT_EQ(client.ReadLine(), "line two");
    EXPECT_EQ(client.ReadLine(), "last");
    client.WriteLine("QUIT");
    client.CloseConnection();
    server.Finish();
}

TEST_F(Sockets, LocalhostIsReportedAsResolvedAndReachesLoopback)
{
    server.SendLine("+OK");
    server.Start();
    Watch();
    client.SetHost("LOCALHOST");
    client.SetPort(server.Port());
    client.OpenConnection();
    EXPECT_EQ(reports,
        (std::vector<Report> { { true, "Resolving hostname LOCALHOST." }, { true, "Connecting to 127.0.0.1." },
            { false, "Connected." } }));
    auto *handler = dynamic_cast<TIdIOHandlerSocket *>(client.IOHandler());
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->PeerIP(), "127.0.0.1");
    EXPECT_EQ(handler->PeerPort(), server.Port());
    EXPECT_EQ(client.ReadLine(), "+OK");
}

TEST_F(Sockets, ADottedAddressIsNotResolved)
{
    server.Start();
    Watch();
    Connect();
    EXPECT_EQ(reports, (std::vector<Report> { { true, "Connecting to 127.0.0.1." }, { false, "Connected." } }));
}

TEST_F(Sockets, PeerResetIsConnectionResetByPeer)
{
    server.Reset();
    server.Start();
    Connect();
    auto error = Raised<EIdSocketError>([&] { client.ReadLine(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->SocketErrorCode, 10054);
    EXPECT_EQ(error->Message(), "Socket Error # 10054\r\nConnection reset by peer.");
}

TEST_F(Sockets, AfterAPeerCloseTheKeptHandlerConnectsAgain)
{
    server.SendLine("hello").Close().NextConnection().SendLine("again");
    server.Start();
    Watch();
    Connect();
    TIdIOHandler *first = client.IOHandler();
    EXPECT_EQ(client.ReadLine(), "hello");
    EXPECT_THROW(client.ReadLine(), EIdConnClosedGracefully);
    EXPECT_EQ(disconnects, 1);
    EXPECT_THROW(client.WriteLine("X"), EIdConnClosedGracefully);

    client.OpenConnection();
    EXPECT_EQ(client.IOHandler(), first);
    EXPECT_EQ(client.ReadLine(), "again");
    client.CloseConnection();
    EXPECT_EQ(disconnects, 2);
    EXPECT_EQ(client.IOHandler(), nullptr) << "the handler the connection made is released";
    auto error = Raised<EIdNotConnected>([&] { client.WriteLine("X"); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "Not Connected");
    server.Finish();
    EXPECT_EQ(server.Connections(), 2);
}

TEST_F(Sockets, LargeGeneratedAnswerArrivesLineByLine)
{
    int produced = 0;
    server.SendLine("+OK").SendGenerated([&produced](std::string &chunk) {
        if (produced == 200000)
            return false;
        for (int i = 0; i < 1000; ++i, ++produced)
            chunk += (produced % 7 == 0 ? "..dotted line " : "line ") + std::to_string(produced) + "\r\n";
        if (produced == 200000)
            chunk += ".\r\n";
        return true;
    });
    server.Start();
    Connect();
    EXPECT_EQ(client.ReadLine(), "+OK");
    TStringList lines;
    client.ReadLinesUntil(lines, ".", true);
    ASSERT_EQ(lines.Count(), 200000);
    EXPECT_EQ(lines[0], ".dotted line 0") << "the doubled dot is undone";
    EXPECT_EQ(lines[199999], "line 199999");
}

TEST(Connect, RefusedConnectionInTheCallingThread)
{
    RefusingPort refusing;
    TIdTCPClient client;
    int connected = 0;
    client.OnConnected = [&](TIdBaseComponent *) { ++connected; };
    client.SetHost("127.0.0.1");
    client.SetPort(refusing.port);
    auto error = Raised<EIdSocketError>([&] { client.OpenConnection(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->SocketErrorCode, 10061);
    EXPECT_EQ(error->Message(), "Socket Error # 10061\r\nConnection refused.");
    EXPECT_EQ(connected, 0);
    EXPECT_NE(client.IOHandler(), nullptr) << "the handler stays for the next attempt";
    EXPECT_FALSE(client.IsConnected());
}

TEST(Connect, RefusedTimeLimitedConnectCarriesTheSameText)
{
    RefusingPort refusing;
    TIdTCPClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(refusing.port);
    auto error = Raised<EIdConnectException>([&] { client.OpenConnection(5000); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(), "Socket Error # 10061\r\nConnection refused.");
    EXPECT_FALSE(client.IsConnected());
}

TEST(Connect, DefaultLimitWithTheAntiFreezeConnectsInTheWorker)
{
    RefusingPort refusing;
    StubAntiFreeze antiFreeze;
    TIdTCPClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(refusing.port);
    EXPECT_THROW(client.OpenConnection(), EIdConnectException);
    EXPECT_GE(antiFreeze.yields.load(), 1) << "the window thread slept in slices while the worker connected";
}

TEST(Connect, AHostThatDoesNotExist)
{
    TIdTCPClient client;
    std::vector<std::string> reports;
    client.OnStatus = [&](TIdBaseComponent *, TIdStatus, const std::string &text) { reports.push_back(text); };
    client.SetHost("no-such-host.invalid");
    client.SetPort(110);
    auto error = Raised<EIdSocketError>([&] { client.OpenConnection(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->SocketErrorCode, 11001);
    EXPECT_EQ(error->Message(), "Socket Error # 11001\r\nHost not found.");
    EXPECT_EQ(reports, std::vector<std::string> { "Resolving hostname no-such-host.invalid." });
}

TEST(Connect, BoundPortInUse)
{
    os::TcpSocket listener;
    ASSERT_EQ(listener.Listen("127.0.0.1", 0, 1), 0);
    std::string ip;
    int port = 0;
    listener.LocalAddress(ip, port);
    TIdTCPClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(port);
    client.BoundIP = "127.0.0.1";
    client.BoundPort = port;
    auto error = Raised<EIdCouldNotBindSocket>([&] { client.OpenConnection(); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "Could not bind socket. Address and port are already in use.");
}

TEST(Connect, TimeOutSleepsInSlicesAndYieldsAfterEach)
{
    UnansweringPort unanswering;
    StubAntiFreeze antiFreeze; // IdleTimeOut 250: the slices stay 125 ms
    TIdTCPClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(unanswering.port);
    auto start = os::MonotonicMilliseconds();
    auto error = Raised<EIdConnectTimeout>([&] { client.OpenConnection(300); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "Connect timed out.");
    // 125, 125 and 50 ms: a yield after each whole slice only.
    EXPECT_EQ(antiFreeze.yields.load(), 2);
    EXPECT_GE(os::MonotonicMilliseconds() - start, 300);
    EXPECT_FALSE(client.IsConnected());
}

TEST(Connect, ShorterIdleTimeOutShortensTheSlices)
{
    UnansweringPort unanswering;
    StubAntiFreeze antiFreeze;
    antiFreeze.IdleTimeOut = 40;
    TIdTCPClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(unanswering.port);
    EXPECT_THROW(client.OpenConnection(100), EIdConnectTimeout);
    EXPECT_EQ(antiFreeze.yields.load(), 2) << "40, 40 and 20 ms";
}

std::string EventName(const testing::TestParamInfo<bool> &row) { return row.param ? "CloseConnection" : "DropSocket"; }

// What the window does to the connection when it is closed while a command waits.
std::function<void()> WindowCloses(TIdTCPClient &client, bool closeWholeConnection)
{
    return [&client, closeWholeConnection] {
        if (closeWholeConnection)
            client.CloseConnection();
        else
            client.DropSocket();
    };
}

class WindowEventDuringConnect : public testing::TestWithParam<bool>
{
};

TEST_P(WindowEventDuringConnect, EndsTheConnectPromptly)
{
    UnansweringPort unanswering;
    StubAntiFreeze antiFreeze;
    TIdTCPClient client;
    antiFreeze.onYield = WindowCloses(client, GetParam());
    client.SetHost("127.0.0.1");
    client.SetPort(unanswering.port);
    auto start = os::MonotonicMilliseconds();
    auto error = Raised<EIdClosedSocket>([&] { client.OpenConnection(); }); // 120000 ms with the anti-freeze
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "Disconnected.");
    EXPECT_LT(os::MonotonicMilliseconds() - start, 5000);
    EXPECT_FALSE(client.IsConnected());
}

INSTANTIATE_TEST_SUITE_P(Events, WindowEventDuringConnect, testing::Values(false, true), EventName);

TEST_F(Sockets, ReadWaitsInIdleSlicesWithAYieldAfterEach)
{
    server.SendLine("+OK");
    server.Start();
    Connect();
    EXPECT_EQ(client.ReadLine(), "+OK");
    StubAntiFreeze antiFreeze;
    antiFreeze.IdleTimeOut = 50;
    client.ReadTimeout = 120; // 20, 50 and 50 ms
    EXPECT_THROW(client.ReadLine(), EIdReadTimeout);
    EXPECT_EQ(antiFreeze.yields.load(), 3);
    EXPECT_TRUE(client.IsConnected());
}

TEST_F(Sockets, DataArrivingDuringSlicedWaitsIsRead)
{
    StubAntiFreeze antiFreeze;
    antiFreeze.Active = false;
    antiFreeze.IdleTimeOut = 20;
    // The answer comes only once the client has waited through a slice and yielded.
    server
        .Do([&antiFreeze] {
            for (int i = 0; i < 500 && antiFreeze.yields.load() == 0; ++i)
                os::SleepMilliseconds(10);
        })
        .SendLine("+OK late");
    server.Start();
    Connect();
    antiFreeze.Active = true;
    EXPECT_EQ(client.ReadLine(), "+OK late");
    EXPECT_GE(antiFreeze.yields.load(), 1);
}

TEST_F(Sockets, WithoutSlicesAWaitIsOneWaitWithoutYields)
{
    StubAntiFreeze antiFreeze;
    antiFreeze.Active = false;
    antiFreeze.IdleTimeOut = 1;
    antiFreeze.WaitInSlices = false;
    server.Do([] { os::SleepMilliseconds(50); }).SendLine("+OK late");
    server.Start();
    Connect();
    antiFreeze.Active = true;
    EXPECT_EQ(client.ReadLine(), "+OK late");
    EXPECT_EQ(antiFreeze.yields.load(), 0);
}

class WindowEventDuringRead : public testing::TestWithParam<bool>
{
};

TEST_P(WindowEventDuringRead, EndsTheWaitPromptly)
{
    TScriptedServer server;
    server.ExpectClose();
    server.Start();
    TIdTCPClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(server.Port());
    client.OpenConnection();
    StubAntiFreeze antiFreeze;
    antiFreeze.IdleTimeOut = 20;
    antiFreeze.onYield = WindowCloses(client, GetParam());
    EXPECT_THROW(client.ReadLine(), EIdConnClosedGracefully);
    EXPECT_FALSE(client.IsConnected());
    server.Finish();
}

INSTANTIATE_TEST_SUITE_P(Events, WindowEventDuringRead, testing::Values(false, true), EventName);

} // namespace
