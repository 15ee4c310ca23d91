// The socket handler for TLS: a TCP socket handler whose bytes go through a TLS session once one
// is up, either right after the connect (implicit TLS, as on port 995) or when the protocol asks
// for it on a plaintext connection (StartTLS, after the server accepted "STLS").
//
// The handshake is a wait like any read: non-blocking, in anti-freeze slices with a yield after
// each, bounded by the connect's time limit, and ended at once when the window closes the socket
// meanwhile. The server's certificate must lead to a CA of the system's trust store or of CAFile,
// and must be valid for the host name the connection was given; nothing turns that off.
//
// Reads and writes keep the socket handler's contract. Data the TLS layer has already decrypted
// counts as readable without waiting on the socket, and records that carry no data do not end a
// wait. A close_notify from the server reads as a close by the peer; a stream that ends without
// one, and any fatal TLS error, raise EIdTLSError and close the socket.
#pragma once

#include "common/IdException.h"
#include "os/Tls.h"
#include "transport/IdIOHandlerSocket.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace os
{
class TlsSession;
struct TlsFailure;
} // namespace os

// A failure of the TLS layer. The socket is closed when one is raised.
class EIdTLSError : public EIdException
{
    using EIdException::EIdException;
};
// The handshake did not succeed.
class EIdTLSHandshakeFailed : public EIdTLSError
{
    using EIdTLSError::EIdTLSError;
};
// The server's certificate does not lead to a trusted CA; the message names its subject.
class EIdTLSCertificateUntrusted : public EIdTLSHandshakeFailed
{
    using EIdTLSHandshakeFailed::EIdTLSHandshakeFailed;
};
// The server's certificate is not valid for the host name (or address) connected to.
class EIdTLSHostNameMismatch : public EIdTLSHandshakeFailed
{
    using EIdTLSHandshakeFailed::EIdTLSHandshakeFailed;
};
// The server sent data where the protocol allows none: between accepting the switch to TLS and
// the handshake. Such bytes are never taken as data.
class EIdTLSProtocolError : public EIdTLSError
{
    using EIdTLSError::EIdTLSError;
};

// Raises EIdTLSProtocolError for data that came before the handshake.
[[noreturn]] void ThrowDataBeforeHandshake();

class TIdIOHandlerTLS : public TIdIOHandlerSocket
{
public:
    TIdIOHandlerTLS();
    ~TIdIOHandlerTLS() override;

    // Handshake right after every connect; otherwise the connection starts in plaintext.
    bool ImplicitTLS = false;
    // One CA file trusted besides the system's store (a private or test server); empty: none.
    std::string CAFile;

    // Sends a close_notify when the session is sound, then closes the socket.
    void SocketClose() override;
    // Connects, and with ImplicitTLS runs the handshake under the same time limit.
    void SocketConnect(const std::string &host, std::int32_t port, const std::string &boundIP, std::int32_t boundPort,
        std::int32_t timeLimit) override;
    std::int32_t SocketReceive(void *block, std::int32_t capacity) override;
    std::int32_t SocketSend(const void *block, std::int32_t count) override;
    // A TLS record goes out whole: once the session is up, a send waits as SocketSend does.
    std::int32_t SocketSendNow(const void *block, std::int32_t count) override;
    bool SocketWaitSendable(bool &readable) override;

    // Turns the open plaintext connection into a TLS one, checking the certificate against the
    // host of the connect. The server must not have sent anything since the answer that accepted
    // the switch: any byte waiting on the socket raises EIdTLSProtocolError. The caller must make
    // sure no such byte waits in its own buffers either.
    void StartTLS();
    // The handshake has succeeded and the socket is still open.
    bool TLSActive() const { return established_; }
    // What ties a login to this connection (SCRAM's -PLUS mechanisms); nothing without TLS.
    std::optional<os::TlsChannelBinding> ChannelBinding() const;

protected:
    int WaitSocketReadable(int timeoutMs, bool &readable) override;

private:
    void Handshake();
    // Closes the socket and raises the error that tells failure.
    [[noreturn]] void Fail(const os::TlsFailure &failure);
    template <class Call> std::int32_t Transfer(std::int32_t count, Call call);

    std::unique_ptr<os::TlsSession> session_;
    bool established_ = false;
    // The host and time limit of the last connect, for a handshake that follows later.
    std::string host_;
    std::int32_t timeLimit_ = DefaultTimeLimit;
};
