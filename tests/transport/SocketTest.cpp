// The connection over real loopback sockets, in plaintext and through TLS: connecting, the socket
// layer's reports and errors, time-limited connects and handshakes, waits in anti-freeze slices, and
// closing the socket from a window event while an operation waits. What both wires must do alike
// runs over both; the rest is what only one of them has. TLS runs the scripted server behind a TLS
// relay with the test certificates, or plain scripted servers for what a TLS server would never do.
#include "os/Socket.h"

#include "common/IdException.h"
#include "os/System.h"
#include "support/Raised.h"
#include "support/ScriptedServer.h"
#include "support/StubAntiFreeze.h"
#include "support/TLSRelay.h"
#include "transport/IdAntiFreezeBase.h"
#include "transport/IdIOHandlerSocket.h"
#include "transport/IdIOHandlerTLS.h"
#include "transport/IdTCPClient.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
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

// A script step that holds the scripted server's end of the connection open, reading nothing,
// until the test ends: for clients that send what no script could expect (a TLS hello to a
// plaintext server) or that must find a server that never answers.
struct Hold {
    std::atomic<bool> released { false };
    std::function<void()> Step()
    {
        return [this] {
            for (int i = 0; i < 1000 && !released.load(); ++i)
                os::SleepMilliseconds(10);
        };
    }
};

// A client and the scripted server, connected directly in plaintext or through a TLS relay as
// "localhost"; the client's status reports and disconnects are recorded.
class Connection : public testing::Test
{
protected:
    explicit Connection(bool tls)
        : tls_(tls)
    {
        if (tls_) {
            client.SetIOHandler(&handler);
            handler.CAFile = TestCertificates().ca;
            handler.ImplicitTLS = true;
        }
        client.OnStatus = [this](TIdBaseComponent *sender, TIdStatus, const std::string &text) {
            reports.push_back({ sender != &client, text });
        };
        handler.OnStatus = client.OnStatus;
        client.OnDisconnected = [this](TIdBaseComponent *) { ++disconnects; };
        client.ReadTimeout = 10000; // a test that goes wrong fails instead of hanging
    }
    ~Connection() override { hold.released = true; }

    // Starts the scripted server (behind a relay for TLS) and connects to it.
    void Connect(std::int32_t timeLimit = DefaultTimeLimit, const std::string &tlsHost = "localhost")
    {
        server.Start();
        if (tls_) {
            relay.emplace(server.Port());
            relay->Start();
            client.SetHost(tlsHost);
            client.SetPort(relay->Port());
        } else {
            client.SetHost("127.0.0.1");
            client.SetPort(server.Port());
        }
        client.OpenConnection(timeLimit);
    }

    // Connects the TLS handler to the scripted server itself, with the handshake right away or not.
    void ConnectDirectly(bool implicitTLS, std::int32_t timeLimit = DefaultTimeLimit)
    {
        handler.ImplicitTLS = implicitTLS;
        server.Start();
        client.SetHost("localhost");
        client.SetPort(server.Port());
        client.OpenConnection(timeLimit);
    }

    std::vector<std::string> ReportTexts() const
    {
        std::vector<std::string> texts;
        for (const Report &report : reports)
            texts.push_back(report.text);
        return texts;
    }
    static std::int64_t Now() { return os::MonotonicMilliseconds(); }

    Hold hold; // outlives the server, whose thread may still be in its step
    TScriptedServer server;
    std::optional<TTLSRelay> relay;
    TIdIOHandlerTLS handler;
    TIdTCPClient client;
    std::vector<Report> reports;
    int disconnects = 0;

private:
    bool tls_;
};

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

class OverSockets : public Connection, public testing::WithParamInterface<bool>
{
protected:
    OverSockets()
        : Connection(GetParam())
    {
    }
};

std::string WireName(const testing::TestParamInfo<bool> &row) { return row.param ? "TLS" : "Plain"; }

TEST_P(OverSockets, LinesArriveWholeDrippedAndInChunks)
{
    server.SendLine("+OK hello")
        .Drip("+OK dripped\r\n")
        .SendChunked("line one\r\nline two\nlast\r\n", 3, 2ms)
        .Expect("QUIT")
        .SendLine("+OK bye");
    Connect();
    EXPECT_EQ(handler.TLSActive(), GetParam());
    EXPECT_EQ(client.ReadLine(), "+OK hello");
    EXPECT_EQ(client.ReadLine(), "+OK dripped");
    EXPECT_EQ(client.ReadLine(), "line one");
    EXPECT_EQ(client.ReadLine(), "line two");
    EXPECT_EQ(client.ReadLine(), "last");
    client.WriteLine("QUIT");
    EXPECT_EQ(client.ReadLine(), "+OK bye");
    client.CloseConnection();
    EXPECT_FALSE(handler.TLSActive());
    server.Finish();
    EXPECT_EQ(server.Received(), "QUIT\r\n");
    if (GetParam()) {
        EXPECT_EQ(ReportTexts(),
            (std::vector<std::string> { "Resolving hostname localhost.", "Connecting to 127.0.0.1.", "Connected.",
                "Disconnecting.", "Disconnected." }));
    }
}

TEST_P(OverSockets, ReadsWaitInIdleSlicesWithAYieldAfterEach)
{
    server.SendLine("+OK").Expect("QUIT");
    Connect();
    EXPECT_EQ(client.ReadLine(), "+OK");
    StubAntiFreeze antiFreeze;
    antiFreeze.IdleTimeOut = 50;
    client.ReadTimeout = 120; // 20, 50 and 50 ms
    EXPECT_THROW(client.ReadLine(), EIdReadTimeout);
    EXPECT_EQ(antiFreeze.yields.load(), 3);
    EXPECT_TRUE(client.IsConnected());
    client.WriteLine("QUIT");
}

INSTANTIATE_TEST_SUITE_P(Wires, OverSockets, testing::Values(false, true), WireName);

class Sockets : public Connection
{
protected:
    Sockets()
        : Connection(false)
    {
    }
};

TEST_F(Sockets, LocalhostIsReportedAsResolvedAndReachesLoopback)
{
    server.SendLine("+OK");
    server.Start();
    client.SetHost("LOCALHOST");
    client.SetPort(server.Port());
    client.OpenConnection();
    EXPECT_EQ(reports,
        (std::vector<Report> { { true, "Resolving hostname LOCALHOST." }, { true, "Connecting to 127.0.0.1." },
            { false, "Connected." } }));
    auto *made = dynamic_cast<TIdIOHandlerSocket *>(client.IOHandler());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->PeerIP(), "127.0.0.1");
    EXPECT_EQ(made->PeerPort(), server.Port());
    EXPECT_EQ(client.ReadLine(), "+OK");
}

TEST_F(Sockets, ADottedAddressIsNotResolved)
{
    Connect();
    EXPECT_EQ(reports, (std::vector<Report> { { true, "Connecting to 127.0.0.1." }, { false, "Connected." } }));
}

TEST_F(Sockets, PeerResetIsConnectionResetByPeer)
{
    // The reset waits for a line, so that it cannot overtake the connect and fail that instead.
    server.Expect("hello").Reset();
    Connect();
    client.WriteLine("hello");
    auto error = Raised<EIdSocketError>([&] { client.ReadLine(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->SocketErrorCode, 10054);
    EXPECT_EQ(error->Message(), "Socket Error # 10054\r\nConnection reset by peer.");
}

TEST_F(Sockets, AfterAPeerCloseTheKeptHandlerConnectsAgain)
{
    server.SendLine("hello").Close().NextConnection().SendLine("again");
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
    Connect();
    EXPECT_EQ(client.ReadLine(), "+OK");
    TStringList lines;
    client.ReadLinesUntil(lines, ".", true);
    ASSERT_EQ(lines.Count(), 200000);
    EXPECT_EQ(lines[0], ".dotted line 0") << "the doubled dot is undone";
    EXPECT_EQ(lines[199999], "line 199999");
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

class TLS : public Connection
{
protected:
    TLS()
        : Connection(true)
    {
    }
};

TEST_F(TLS, DataDecryptedButNotYetTakenCountsAsReadable)
{
    server.SendLine("+OK one\r\n+OK two").Expect("QUIT");
    Connect();
    client.RecvBufferSize = 3;
    client.ReadTimeout = 3000;
    EXPECT_EQ(client.ReadLine(), "+OK one");
    EXPECT_EQ(client.ReadLine(), "+OK two");
    client.WriteLine("QUIT");
    client.CloseConnection();
}

TEST_F(TLS, CloseNotifyReadsAsACloseByThePeer)
{
    server.Send("+OK bye\r\nrest").Close();
    Connect();
    EXPECT_EQ(client.ReadLine(), "+OK bye");
    EXPECT_EQ(client.ReadLine(), "") << "the unterminated rest after the close";
    EXPECT_EQ(disconnects, 1);
    EXPECT_THROW(client.ReadLine(), EIdConnClosedGracefully);
    EXPECT_FALSE(client.IsConnected());
}

TEST_F(TLS, AStreamEndingWithoutCloseNotifyIsAnError)
{
    server.SendLine("+OK one").Stall(50ms).Reset();
    Connect();
    EXPECT_EQ(client.ReadLine(), "+OK one");
    auto error = Raised<EIdTLSError>([&] { client.ReadLine(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(),
        "The server ended the TLS connection without closing it properly; what it sent last may be cut short.");
    EXPECT_FALSE(client.IsConnected());
}

TEST_F(TLS, AHostNameTheCertificateDoesNotNameIsRefused)
{
    server.ExpectClose();
    auto error = Raised<EIdTLSHostNameMismatch>([&] { Connect(DefaultTimeLimit, "127.0.0.1"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(),
        "The server's certificate does not match the host name 127.0.0.1: it is for localhost. Subject: "
        "CN=mailreader test server.");
    EXPECT_FALSE(client.IsConnected());
    relay->Finish();
    EXPECT_FALSE(relay->Handshaken());
}

TEST_F(TLS, ACertificateFromAnUnknownCAIsRefused)
{
    handler.CAFile.clear();
    server.ExpectClose();
    auto error = Raised<EIdTLSCertificateUntrusted>([&] { Connect(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(),
        "The server's certificate is not trusted (unable to get local issuer certificate). Subject: CN=mailreader "
        "test server; issuer: CN=mailreader test CA.");
    EXPECT_FALSE(client.IsConnected());
}

TEST_F(TLS, AMissingCAFileIsNamed)
{
    handler.CAFile = os::TempDirectory() + "/no-such-ca.pem";
    server.ExpectClose();
    auto error = Raised<EIdTLSError>([&] { Connect(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(),
        "TLS cannot start: cannot use the CA file \"" + handler.CAFile + "\": No such file or directory.");
}

TEST_F(TLS, APlaintextServerFailsTheHandshake)
{
    server.SendLine("+OK POP3 ready").Do(hold.Step()).Reset();
    auto error = Raised<EIdTLSHandshakeFailed>([&] { ConnectDirectly(true); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(), "TLS handshake failed: wrong version number.");
    EXPECT_FALSE(client.IsConnected());
}

TEST_F(TLS, AServerThatHangsUpDuringTheHandshake)
{
    server.Reset();
    try {
        ConnectDirectly(true);
        ADD_FAILURE() << "connected";
    } catch (const EIdTLSHandshakeFailed &error) {
        // Whether the reset comes before or after the client's hello decides the words, not the error.
        EXPECT_TRUE(error.Message() == "TLS handshake failed: the server closed the connection."
            || error.Message() == "TLS handshake failed: Connection reset by peer."
            || error.Message() == "TLS handshake failed: Cannot send or receive after socket is closed.")
            << error.Message();
    } catch (const EIdConnectException &error) {
        // The client's read time-out bounds its connect too, which then waits in a worker thread:
        // a reset before that wait sees the connect done is the connect's own failure.
        EXPECT_EQ(error.Message(), "Socket Error # 10054\r\nConnection reset by peer.");
    }
    EXPECT_FALSE(client.IsConnected());
}

// The handshake waits like a read: slices of IdleTimeOut with a yield after each, within the
// connect's time limit.
TEST_F(TLS, AHandshakeThatGetsNoAnswerTimesOutYieldingInSlices)
{
    server.Do(hold.Step()).Reset();
    StubAntiFreeze antiFreeze;
    antiFreeze.IdleTimeOut = 50;
    auto start = os::MonotonicMilliseconds();
    auto error = Raised<EIdConnectTimeout>([&] { ConnectDirectly(true, 300); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(), "TLS handshake timed out.");
    EXPECT_GE(os::MonotonicMilliseconds() - start, 300);
    // One after each slice of 50 ms: about six, fewer when the machine is slow to wake the test.
    EXPECT_GE(antiFreeze.yields.load(), 4);
    EXPECT_FALSE(client.IsConnected());
}

class WindowEventDuringHandshake : public TLS, public testing::WithParamInterface<bool>
{
};

TEST_P(WindowEventDuringHandshake, EndsItPromptly)
{
    server.Do(hold.Step()).Reset();
    ConnectDirectly(false);
    StubAntiFreeze antiFreeze;
    antiFreeze.IdleTimeOut = 20;
    antiFreeze.onYield = WindowCloses(client, GetParam());
    auto start = os::MonotonicMilliseconds();
    auto error = Raised<EIdClosedSocket>([&] { handler.StartTLS(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(), "Disconnected.");
    EXPECT_LT(os::MonotonicMilliseconds() - start, 2000);
    EXPECT_EQ(antiFreeze.yields.load(), 1);
    EXPECT_FALSE(client.IsConnected());
}

INSTANTIATE_TEST_SUITE_P(Events, WindowEventDuringHandshake, testing::Values(false, true), EventName);

// Bytes that wait on the socket when the switch to TLS begins were sent after the server agreed to
// it: they are not handed to the handshake, and not read as data either.
TEST_F(TLS, BytesWaitingBeforeTheSwitchAreAProtocolError)
{
    server.SendLine("+OK injected");
    ConnectDirectly(false);
    ASSERT_TRUE(handler.SocketWaitReadable(5000));
    auto error = Raised<EIdTLSProtocolError>([&] { handler.StartTLS(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(
        error->Message(), "Protocol error: the server sent data after agreeing to start TLS, before the handshake.");
    EXPECT_FALSE(client.IsConnected());
}

// Sends to a peer that is gone fail with an error; the process is not killed by SIGPIPE.
TEST_F(TLS, WritingAfterTheServerVanishedRaises)
{
    server.SendLine("+OK");
    Connect();
    EXPECT_EQ(client.ReadLine(), "+OK");
    relay->Stop();
    EXPECT_THROW(
        {
            for (int i = 0; i < 50; ++i) {
                client.WriteLine("NOOP");
                os::SleepMilliseconds(5);
            }
        },
        EIdException);
    EXPECT_FALSE(client.IsConnected());
}

} // namespace
