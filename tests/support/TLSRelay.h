// A TLS front for the scripted server, so that every script of TScriptedServer can be played over
// TLS: the client connects to the relay, the relay runs the server side of the handshake with the
// test certificates and passes the plaintext on to the scripted server, both ways.
//
//     TScriptedServer server;
//     server.SendLine("+OK ready").Expect("QUIT");
//     server.Start();
//     TTLSRelay relay(server.Port());
//     relay.Start();
//     ... connect a TLS client to "localhost":relay.Port() trusting TestCertificates().ca ...
//
// How the scripted server ends its connection decides what the client sees: Close() becomes a
// close_notify and an orderly close, Reset() a TCP close without close_notify (a truncated stream).
// When the client closes, the relay closes its side towards the scripted server.
//
// With Mode::kAfterSTLS the relay starts in plaintext and switches to TLS after it has passed on
// the client's "STLS" line and a "+OK" answer of the scripted server.
#pragma once

#include "os/Socket.h"
#include "os/Tls.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace os
{
class TlsSession;
}

// The test CA and the server certificate for "localhost" it signed, made once per test program in
// its temporary directory by scripts/make-test-certs.sh.
struct TTestCertificates {
    std::string ca;
    std::string certificate;
    std::string key;
};
const TTestCertificates &TestCertificates();

class TTLSRelay
{
public:
    enum class Mode { kImplicit, kAfterSTLS };

    explicit TTLSRelay(int backendPort, Mode mode = Mode::kImplicit);
    // Gives the client a moment to close (so that nothing it sent last is lost), then stops the
    // relay whatever the client does, and reports the relay's failures.
    ~TTLSRelay();
    TTLSRelay(const TTLSRelay &) = delete;
    TTLSRelay &operator=(const TTLSRelay &) = delete;

    int Port() const { return port_; }
    void Start();
    // Waits until the client and the relay have closed, then reports the relay's failures.
    void Finish();
    // Closes both connections at once, as a server that vanishes: no close_notify, no FIN first.
    void Stop();

    // The server side's view of a handshake that failed (the client refused the certificate, for
    // one); empty when none did.
    std::string HandshakeFailure() const;
    // Whether a handshake succeeded.
    bool Handshaken() const { return handshaken_.load(); }
    // The server side's channel binding of the last handshake that succeeded.
    std::optional<os::TlsChannelBinding> ChannelBinding() const;

private:
    void Run();
    bool PassPlaintextUntilSTLS(os::TcpSocket &client, os::TcpSocket &backend);
    bool Handshake(os::TcpSocket &client, os::TlsSession &session);
    void Pump(os::TcpSocket &client, os::TcpSocket &backend, os::TlsSession &session);
    // Reads what the client still sends until it closes, so that closing does not reset it.
    void DrainClient(os::TcpSocket &client);
    std::int64_t Deadline() const;
    void Fail(std::string message);
    bool Stopping() const;

    os::TcpSocket listener_;
    int port_ = 0;
    int backendPort_;
    Mode mode_;
    std::thread thread_;
    // When the relay gives up whatever the client does (monotonic milliseconds).
    std::atomic<std::int64_t> stopAt_ { std::numeric_limits<std::int64_t>::max() };
    std::atomic<bool> handshaken_ { false };
    mutable std::mutex lock_;
    std::string handshakeFailure_;
    std::optional<os::TlsChannelBinding> channelBinding_;
    std::string failures_;
    bool finished_ = false;
};
