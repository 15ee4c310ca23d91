// TLS over a connected TcpSocket, the only place that talks to the TLS library.
//
// A session runs on a non-blocking socket, so that the layers above can wait in slices of their own
// and let the window run between them: Handshake() takes one step and says which direction it waits
// for. Receive() and Send() block like the plain socket's calls, waiting on the socket as often as
// the TLS layer needs. Every byte goes through the socket's own Receive and Send, so sends never
// raise SIGPIPE and failures carry the reader's socket error numbers.
//
// A client checks the server's chain against the system's trust store (plus one optional extra CA
// file) and the certificate against the host name it was given, or against the address when the
// host is a dotted IPv4 address; the name also goes out as SNI. There is no way to turn the checks
// off.
#pragma once

#include "os/Socket.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace os
{

// Why a TLS call failed, in facts the layers above turn into their own messages.
struct TlsFailure {
    enum Kind {
        kNone,
        kSetup, // the session could not be prepared (a certificate or key file, the library)
        kSocket, // the socket failed: socketError holds the number
        kClosed, // the peer closed during the handshake
        kHandshake, // the handshake failed for a reason other than the certificate
        kUntrusted, // the server's chain does not lead to a trusted CA
        kHostMismatch, // the certificate is not valid for the host name or address
        kTruncated, // the peer closed without a TLS close_notify: what came may be cut short
        kProtocol, // a fatal TLS error after the handshake
    };
    Kind kind = kNone;
    int socketError = 0;
    // The TLS library's reason, or the certificate check's.
    std::string reason;
    // The server's certificate, when the check saw it: subject, issuer, and the DNS names and
    // addresses it is valid for.
    std::string subject;
    std::string issuer;
    std::vector<std::string> names;
};

// What ties an authentication to this TLS connection (RFC 5929, RFC 9266): its type's name and its
// bytes, the same on both ends of one connection and different on any other.
struct TlsChannelBinding {
    std::string type;
    std::string data;
};

class TlsSession
{
public:
    // What a handshake step needs next.
    enum class Step { kDone, kWantRead, kWantWrite, kFailed };

    TlsSession();
    // Frees the session without a close_notify (see Close).
    ~TlsSession();
    TlsSession(const TlsSession &) = delete;
    TlsSession &operator=(const TlsSession &) = delete;

    // Prepares the client side of a session on a connected socket, which turns non-blocking.
    // host is checked against the certificate; caFile, when not empty, is trusted besides the
    // system's store.
    bool StartClient(TcpSocket &socket, const std::string &host, const std::string &caFile, TlsFailure &failure);
    // The server side, with a certificate chain file and its key (test servers).
    bool StartServer(
        TcpSocket &socket, const std::string &certificateFile, const std::string &keyFile, TlsFailure &failure);

    // One step of the handshake; repeat after waiting as the step says until kDone or kFailed.
    Step Handshake(TlsFailure &failure);
    // Waits up to timeoutMs (negative: no limit) for the socket to allow what step wants.
    int WaitFor(Step step, int timeoutMs, bool &ready);

    // Waits up to timeoutMs (negative: no limit) until a Receive will not block: decrypted data is
    // at hand (maybe already buffered inside the TLS layer, with nothing left on the socket), or the
    // stream has ended or failed. Records that carry no data (session tickets, for one) are taken
    // in without counting, so a wait never ends early on them.
    int WaitReadable(int timeoutMs, bool &readable);
    // Bytes read; 0 after the peer's close_notify; -1 with failure filled in.
    std::ptrdiff_t Receive(void *block, std::size_t capacity, TlsFailure &failure);
    // Bytes accepted (at least one record's worth, maybe fewer than count); -1 with failure.
    std::ptrdiff_t Send(const void *block, std::size_t count, TlsFailure &failure);

    // The channel binding of the finished handshake: "tls-exporter" on TLS 1.3, "tls-unique" (the
    // first Finished message) before it; nothing before the handshake or when the library has none.
    std::optional<TlsChannelBinding> ChannelBinding() const;

    // Sends a close_notify when the session is sound and the socket takes it without waiting, then
    // ends the session. The socket stays open and blocking again.
    void Close();

private:
    // Puts the socket under the prepared session.
    bool Attach(TlsFailure &failure);

    struct State;
    std::unique_ptr<State> state_;
};

} // namespace os
