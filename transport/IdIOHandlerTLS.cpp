/*
 * Layers a TLS client session over the socket handler: the handshake runs right after the connect
 * when ImplicitTLS is set, or later through StartTLS on a connection that has already spoken
 * plaintext. Until established_ is set, every receive, send and wait goes to the plain socket;
 * afterwards they go through session_, and its failures become the exceptions of Fail. Every
 * failed handshake closes the connection before it raises.
 */
#include "transport/IdIOHandlerTLS.h"

#include "os/SocketError.h"
#include "os/System.h"
#include "os/Tls.h"
#include "transport/IdAntiFreezeBase.h"
#include "transport/IdStack.h"

#include <algorithm>

namespace
{

std::string Joined(const std::vector<std::string> &items)
{
    std::string text;
    for (const std::string &item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

// What a socket error number says, for a sentence: its text without the final full stop.
std::string SocketProblem(int code)
{
    std::string text(os::SocketErrorText(code));
    if (text.empty())
        return "socket error " + std::to_string(code);
    // Trailing full stops and spaces go because callers end the sentence themselves; an unknown
    // code 42 gives "socket error 42".
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

void ThrowDataBeforeHandshake()
{
    throw EIdTLSProtocolError(
        "Protocol error: the server sent data after agreeing to start TLS, before the handshake.");
}

TIdIOHandlerTLS::TIdIOHandlerTLS() = default;

// The base destructor would run only its own SocketClose, without the close_notify.
TIdIOHandlerTLS::~TIdIOHandlerTLS() { TIdIOHandlerTLS::SocketClose(); }

std::optional<os::TlsChannelBinding> TIdIOHandlerTLS::ChannelBinding() const
{
    if (!established_ || !session_)
        return std::nullopt;
    return session_->ChannelBinding();
}

void TIdIOHandlerTLS::SocketClose()
{
    // Cleared first, so that no receive, send or wait goes to a session being closed; the
    // session's Close runs while the socket is still open beneath it.
    established_ = false;
    if (session_) {
        session_->Close();
        session_.reset();
    }
    TIdIOHandlerSocket::SocketClose();
}

void TIdIOHandlerTLS::SocketConnect(const std::string &host, std::int32_t port, const std::string &boundIP,
    std::int32_t boundPort, std::int32_t timeLimit)
{
    // Any session from an earlier connection ends before the new socket is made; host_ and
    // timeLimit_ are kept because the handshake checks the certificate against host_ and takes its
    // limit from timeLimit_.
    SocketClose();
    host_ = host;
    timeLimit_ = timeLimit;
    TIdIOHandlerSocket::SocketConnect(host, port, boundIP, boundPort, timeLimit);
    if (ImplicitTLS)
        Handshake();
}

void TIdIOHandlerTLS::StartTLS()
{
    if (!Socket().IsOpen())
        throw EIdClosedSocket("Disconnected.");
    if (session_)
        throw EIdTLSError("TLS is already active on this connection.");
    // Before the client's first handshake message the server has nothing to say: whatever waits
    // now was sent after its "+OK" and could only be an attempt to slip plaintext into the session.
    bool early = false;
    // A wait of 0 ms only polls, so a server that sent nothing adds no delay.
    if (int error = Socket().WaitReadable(0, early)) {
        SetLastSocketError(error);
        ThrowSocketError(error);
    }
    if (early) {
        char byte;
        int error = 0;
        // One byte tells the cases apart: above 0 is data, 0 is the server's close, below 0 is a
        // socket error; each case closes the socket before raising.
        std::ptrdiff_t n = Socket().Receive(&byte, 1, error);
        SocketClose();
        if (n > 0)
            ThrowDataBeforeHandshake();
        throw EIdTLSHandshakeFailed(n == 0 ? "TLS handshake failed: the server closed the connection."
                                           : "TLS handshake failed: " + SocketProblem(error) + ".");
    }
    Handshake();
}

// The limit is the connect's: an explicit one as it stands, none for NoTimeLimit, and otherwise the
// limit a default connect gets with the anti-freeze, since unlike a connect the handshake has no
// limit of the system's own.
void TIdIOHandlerTLS::Handshake()
{
    os::TlsFailure failure;
    auto session = std::make_unique<os::TlsSession>();
    // Fail closes the socket and raises, so session_ is set only for a session that started.
    if (!session->StartClient(Socket(), host_, CAFile, failure))
        Fail(failure);
    session_ = std::move(session);

    // For example, the default limit (-1) or 0 gives 120000 ms, 5000 stays 5000, and NoTimeLimit
    // leaves every wait unbounded.
    const std::int32_t limit = timeLimit_ == NoTimeLimit ? NoTimeLimit
        : timeLimit_ > 0                                 ? timeLimit_
                                                         : AntiFreezeConnectTimeLimit;
    const std::int64_t deadline = os::MonotonicMilliseconds() + limit;
    for (;;) {
        // The window may have closed the socket during the yield after the previous wait.
        if (!Socket().IsOpen())
            throw EIdClosedSocket("Disconnected.");
        os::TlsSession::Step step = session_->Handshake(failure);
        if (step == os::TlsSession::Step::kDone) {
            established_ = true;
            return;
        }
        if (step == os::TlsSession::Step::kFailed)
            Fail(failure);
        int wait = -1;
        if (limit != NoTimeLimit) {
            std::int64_t left = deadline - os::MonotonicMilliseconds();
            if (left <= 0) {
                SocketClose();
                // Past the deadline the socket is closed before the time-out is raised, so no
                // half-finished handshake stays open.
                throw EIdConnectTimeout("TLS handshake timed out.");
            }
            wait = static_cast<int>(left);
        }
        if (AntiFreezeActive())
            wait = wait < 0 ? IdleSlice() : std::min<int>(wait, IdleSlice());
        bool ready = false;
        if (int error = session_->WaitFor(step, wait, ready)) {
            SetLastSocketError(error);
            SocketClose();
            ThrowSocketError(error);
        }
        AntiFreezeYield(!ready, false);
    }
}

void TIdIOHandlerTLS::Fail(const os::TlsFailure &failure)
{
    // The socket is closed before any raise, so each handshake or transfer failure leaves the
    // connection closed.
    SocketClose();
    switch (failure.kind) {
    case os::TlsFailure::kUntrusted:
        throw EIdTLSCertificateUntrusted("The server's certificate is not trusted (" + failure.reason
            + "). Subject: " + failure.subject + "; issuer: " + failure.issuer + ".");
    case os::TlsFailure::kHostMismatch:
        throw EIdTLSHostNameMismatch("The server's certificate does not match the host name " + host_
            + (failure.names.empty() ? std::string() : ": it is for " + Joined(failure.names))
            + ". Subject: " + failure.subject + ".");
    case os::TlsFailure::kClosed:
        throw EIdTLSHandshakeFailed("TLS handshake failed: the server closed the connection.");
    case os::TlsFailure::kSocket:
        throw EIdTLSHandshakeFailed("TLS handshake failed: " + SocketProblem(failure.socketError) + ".");
    case os::TlsFailure::kHandshake:
        throw EIdTLSHandshakeFailed("TLS handshake failed: " + failure.reason + ".");
    case os::TlsFailure::kSetup:
        throw EIdTLSError("TLS cannot start: " + failure.reason + ".");
    case os::TlsFailure::kTruncated:
        throw EIdTLSError("The server ended the TLS connection without closing it properly; what it sent last may "
                          "be cut short.");
    case os::TlsFailure::kProtocol:
    case os::TlsFailure::kNone:
        break;
    }
    throw EIdTLSError("TLS error: " + failure.reason + ".");
}

int TIdIOHandlerTLS::WaitSocketReadable(int timeoutMs, bool &readable)
{
    // After the handshake the session is asked instead of the bare socket, as the socket handler's
    // declaration allows a handler holding received bytes of its own to count them.
    if (!established_)
        return TIdIOHandlerSocket::WaitSocketReadable(timeoutMs, readable);
    return session_->WaitReadable(timeoutMs, readable);
}

// A socket failure under the session keeps the socket handler's contract (-1 and the number);
// anything the TLS layer itself refuses closes the socket and raises.
template <class Call> std::int32_t TIdIOHandlerTLS::Transfer(std::int32_t count, Call call)
{
    return Move(count, [&](std::size_t size, int &error) {
        os::TlsFailure failure;
        std::ptrdiff_t n = call(size, failure);
        if (n < 0) {
            // Only a socket failure returns -1 with its number for Move to keep; every other kind
            // goes to Fail, which closes and raises.
            if (failure.kind != os::TlsFailure::kSocket)
                Fail(failure);
            error = failure.socketError;
        }
        return n;
    });
}

std::int32_t TIdIOHandlerTLS::SocketReceive(void *block, std::int32_t capacity)
{
    // Plaintext passes straight through until established_ is set, as it does for the exchange
    // before StartTLS.
    if (!established_)
        return TIdIOHandlerSocket::SocketReceive(block, capacity);
    return Transfer(
        capacity, [&](std::size_t size, os::TlsFailure &failure) { return session_->Receive(block, size, failure); });
}

std::int32_t TIdIOHandlerTLS::SocketSend(const void *block, std::int32_t count)
{
    if (!established_)
        return TIdIOHandlerSocket::SocketSend(block, count);
    return Transfer(
        count, [&](std::size_t size, os::TlsFailure &failure) { return session_->Send(block, size, failure); });
}

std::int32_t TIdIOHandlerTLS::SocketSendNow(const void *block, std::int32_t count)
{
    if (!established_)
        return TIdIOHandlerSocket::SocketSendNow(block, count);
    // A session send may wait, which the base contract permits for a handler that cannot send
    // without waiting.
    return SocketSend(block, count);
}

bool TIdIOHandlerTLS::SocketWaitSendable(bool &readable)
{
    if (!established_)
        return TIdIOHandlerSocket::SocketWaitSendable(readable);
    // False tells the writer this handler cannot wait for sendability, so its send waits instead.
    readable = false;
    return false;
}
