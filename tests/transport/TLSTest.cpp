// The TLS socket handler over loopback: the scripted server behind a TLS relay with the test
// certificates, and plain scripted servers for what a TLS server would never do.
#include "common/IdException.h"
#include "platform/os/System.h"
#include "support/Raised.h"
#include "support/ScriptedServer.h"
#include "support/StubAntiFreeze.h"
#include "support/TLSRelay.h"
#include "transport/IdAntiFreezeBase.h"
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

class TLS : public testing::Test
{
protected:
    void SetUp() override
    {
        client.SetIOHandler(&handler);
        handler.CAFile = TestCertificates().ca;
        handler.ImplicitTLS = true;
        client.OnStatus = [this](TIdBaseComponent *, TIdStatus, const std::string &text) { reports.push_back(text); };
        handler.OnStatus = client.OnStatus;
        client.OnDisconnected = [this](TIdBaseComponent *) { ++disconnects; };
        client.ReadTimeout = 10000; // a test that goes wrong fails instead of hanging
    }
    void TearDown() override { hold.released = true; }

    // Starts the scripted server behind a relay and connects to the relay as host.
    void ConnectThroughRelay(const std::string &host = "localhost", std::int32_t timeLimit = DefaultTimeLimit)
    {
        server.Start();
        relay.emplace(server.Port());
        relay->Start();
        client.SetHost(host);
        client.SetPort(relay->Port());
        client.OpenConnection(timeLimit);
    }

    // Connects to the scripted server itself, with the handshake right away or not.
    void ConnectDirectly(bool implicitTLS, std::int32_t timeLimit = DefaultTimeLimit)
    {
        handler.ImplicitTLS = implicitTLS;
        server.Start();
        client.SetHost("localhost");
        client.SetPort(server.Port());
        client.OpenConnection(timeLimit);
    }

    Hold hold; // outlives the server, whose thread may still be in its step
    TScriptedServer server;
    std::optional<TTLSRelay> relay;
    TIdIOHandlerTLS handler;
    TIdTCPClient client;
    std::vector<std::string> reports;
    int disconnects = 0;
};

TEST_F(TLS, LinesArriveWholeDrippedAndInChunks)
{
    server.SendLine("+OK hello")
        .Drip("+OK dripped\r\n")
        .SendChunked("line one\r\nline two\nlast\r\n", 3, 2ms)
        .Expect("QUIT")
        .SendLine("+OK bye");
    ConnectThroughRelay();
    EXPECT_TRUE(handler.TLSActive());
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
    EXPECT_EQ(reports,
        (std::vector<std::string> { "Resolving hostname localhost.", "Connecting to 127.0.0.1.", "Connected.",
            "Disconnecting.", "Disconnected." }));
}

// With a receive of 3 bytes, each record leaves most of its data decrypted inside the TLS layer
// and nothing on the socket: a wait that looked only at the socket would time out.
TEST_F(TLS, DataDecryptedButNotYetTakenCountsAsReadable)
{
    server.SendLine("+OK one\r\n+OK two").Expect("QUIT");
    ConnectThroughRelay();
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
    ConnectThroughRelay();
    EXPECT_EQ(client.ReadLine(), "+OK bye");
    EXPECT_EQ(client.ReadLine(), "") << "the unterminated rest after the close";
    EXPECT_EQ(disconnects, 1);
    EXPECT_THROW(client.ReadLine(), EIdConnClosedGracefully);
    EXPECT_FALSE(client.IsConnected());
}

TEST_F(TLS, AStreamEndingWithoutCloseNotifyIsAnError)
{
    server.SendLine("+OK one").Stall(50ms).Reset();
    ConnectThroughRelay();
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
    auto error = Raised<EIdTLSHostNameMismatch>([&] { ConnectThroughRelay("127.0.0.1"); });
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
    auto error = Raised<EIdTLSCertificateUntrusted>([&] { ConnectThroughRelay(); });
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
    auto error = Raised<EIdTLSError>([&] { ConnectThroughRelay(); });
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

std::string EventName(const testing::TestParamInfo<bool> &row) { return row.param ? "CloseConnection" : "DropSocket"; }

class WindowEventDuringHandshake : public TLS, public testing::WithParamInterface<bool>
{
};

TEST_P(WindowEventDuringHandshake, EndsItPromptly)
{
    server.Do(hold.Step()).Reset();
    ConnectDirectly(false);
    StubAntiFreeze antiFreeze;
    antiFreeze.IdleTimeOut = 20;
    antiFreeze.onYield = [this] {
        if (GetParam())
            client.CloseConnection();
        else
            client.DropSocket();
    };
    auto start = os::MonotonicMilliseconds();
    auto error = Raised<EIdClosedSocket>([&] { handler.StartTLS(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(), "Disconnected.");
    EXPECT_LT(os::MonotonicMilliseconds() - start, 2000);
    EXPECT_EQ(antiFreeze.yields.load(), 1);
    EXPECT_FALSE(client.IsConnected());
}

INSTANTIATE_TEST_SUITE_P(Events, WindowEventDuringHandshake, testing::Values(false, true), EventName);

TEST_F(TLS, ReadsWaitInIdleSlicesAsInPlaintext)
{
    server.SendLine("+OK").Expect("QUIT");
    ConnectThroughRelay();
    EXPECT_EQ(client.ReadLine(), "+OK");
    StubAntiFreeze antiFreeze;
    antiFreeze.IdleTimeOut = 50;
    client.ReadTimeout = 120; // 20, 50 and 50 ms
    EXPECT_THROW(client.ReadLine(), EIdReadTimeout);
    EXPECT_EQ(antiFreeze.yields.load(), 3);
    EXPECT_TRUE(client.IsConnected());
    client.WriteLine("QUIT");
}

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
    ConnectThroughRelay();
    EXPECT_EQ(client.ReadLine(), "+OK");
    relay->Stop();
    os::SleepMilliseconds(50);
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
