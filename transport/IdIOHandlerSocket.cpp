#include "transport/IdIOHandlerSocket.h"

#include "common/IdException.h"
#include "transport/IdAntiFreezeBase.h"
#include "transport/IdConnectThread.h"
#include "transport/IdStack.h"

#include <algorithm>

namespace
{

constexpr std::int32_t kConnectSlice = 125;

} // namespace

// A slice of at least 1 ms, so that a zero idle time-out cannot turn a wait into an endless loop.
std::int32_t TIdIOHandlerSocket::IdleSlice() { return std::max<std::int32_t>(RegisteredAntiFreeze()->IdleTimeOut, 1); }

TIdIOHandlerSocket::~TIdIOHandlerSocket() { SocketClose(); }

void TIdIOHandlerSocket::SocketClose()
{
    // A connect in progress is woken and waited for first: closing its descriptor would neither
    // end it on this system nor be safe while it still uses the number.
    if (connectThread_) {
        connectThread_->Terminate();
        connectThread_->WaitFor();
    }
    if (!socket_.IsOpen())
        return;
    socket_.ShutdownSend();
    socket_.Close();
}

void TIdIOHandlerSocket::SocketOpen()
{
    ip_.clear();
    port_ = 0;
    peerIP_.clear();
    peerPort_ = 0;
}

void TIdIOHandlerSocket::SocketConnect(const std::string &host, std::int32_t port, const std::string &boundIP,
    std::int32_t boundPort, std::int32_t timeLimit)
{
    if (int error = socket_.Create()) {
        SetLastSocketError(error);
        throw EIdInvalidSocket("Cannot allocate socket.");
    }
    // Without a local address or port the kernel chooses both at the connect, by the route.
    if (!boundIP.empty() || boundPort != 0) {
        if (int error = socket_.Bind(boundIP, boundPort)) {
            SetLastSocketError(error);
            if (error == os::kSocketAddressInUse)
                throw EIdCouldNotBindSocket("Could not bind socket. Address and port are already in use.");
            ThrowSocketError(error);
        }
    }
    if (!IsDottedAddress(host))
        ReportStatus(hsResolving, { host });
    std::string address = ResolveHostAddress(host);
    ReportStatus(hsConnecting, { address });

    if (timeLimit == DefaultTimeLimit || timeLimit == 0) {
        if (AntiFreezeActive()) {
            ConnectWithTimeLimit(address, port, AntiFreezeConnectTimeLimit);
        } else if (int error = socket_.Connect(address, port)) {
            SetLastSocketError(error);
            ThrowSocketError(error);
        }
    } else {
        ConnectWithTimeLimit(address, port, timeLimit);
    }
    socket_.LocalAddress(ip_, port_);
    socket_.PeerAddress(peerIP_, peerPort_);
}

// The caller's thread waits in slices and lets the window run after each, while the worker
// connects; a slice ends early when the worker finishes, and so does the loop.
void TIdIOHandlerSocket::ConnectWithTimeLimit(const std::string &address, std::int32_t port, std::int32_t timeLimit)
{
    TIdConnectThread worker(socket_, address, port);
    connectThread_ = &worker;
    struct Forget {
        TIdConnectThread *&current;
        ~Forget() { current = nullptr; }
    } forget { connectThread_ };
    worker.Start();

    std::int32_t slice = kConnectSlice;
    if (AntiFreezeActive())
        slice = std::min(slice, IdleSlice());
    std::int64_t remaining = timeLimit == NoTimeLimit ? slice + 1 : timeLimit;
    while (remaining > slice) {
        worker.WaitFinished(slice);
        remaining = timeLimit == NoTimeLimit ? slice + 1 : remaining - slice;
        AntiFreezeYield(true, false);
        if (worker.Finished()) {
            remaining = 0;
            break;
        }
    }
    if (remaining > 0)
        worker.WaitFinished(static_cast<int>(remaining));

    if (!worker.Finished()) {
        worker.Terminate();
        SocketClose();
        worker.WaitFor();
        throw EIdConnectTimeout("Connect timed out.");
    }
    worker.WaitFor();
    if (!worker.ErrorMessage().empty())
        throw EIdConnectException(worker.ErrorMessage());
    // The window closed the socket while the connect waited: the connect did not succeed.
    if (!socket_.IsOpen())
        throw EIdClosedSocket("Disconnected.");
}

void TIdIOHandlerSocket::RequireOpen() const
{
    if (!socket_.IsOpen())
        throw EIdConnClosedGracefully("Connection Closed Gracefully.");
}

// With the anti-freeze a long wait is a series of single waits: first the remainder, then whole
// idle slices, each followed by a yield; without it (or without its slices), one wait and a yield
// that pumps only when the wait expired.
bool TIdIOHandlerSocket::SocketWaitReadable(std::int32_t timeLimit)
{
    RequireOpen();
    if (AntiFreezeActive() && RegisteredAntiFreeze()->WaitInSlices) {
        std::int32_t idle = IdleSlice();
        if (timeLimit == NoTimeLimit) {
            while (!WaitReadableOnce(idle)) { }
            return true;
        }
        if (timeLimit > idle) {
            std::int32_t wholeSlices = (timeLimit - 1) / idle;
            if (WaitReadableOnce(timeLimit - wholeSlices * idle))
                return true;
            for (std::int32_t i = 1; i < wholeSlices; ++i) {
                if (WaitReadableOnce(idle))
                    return true;
            }
            timeLimit = idle;
        }
    }
    return WaitReadableOnce(timeLimit);
}

bool TIdIOHandlerSocket::WaitReadableOnce(std::int32_t timeLimit)
{
    // The window may have closed the socket during the yield after the previous slice.
    RequireOpen();
    bool readable = false;
    if (int error = WaitSocketReadable(timeLimit == NoTimeLimit ? -1 : timeLimit, readable)) {
        SetLastSocketError(error);
        ThrowSocketError(error);
    }
    AntiFreezeYield(!readable, false);
    return readable;
}

// A wait without a limit is left to the receive that follows: on this blocking socket it returns
// at the moment the wait would have (data, the peer's close or an error), and one system call per
// reply instead of two is much of what a sequence of short commands costs.
int TIdIOHandlerSocket::WaitSocketReadable(int timeoutMs, bool &readable)
{
    if (timeoutMs < 0) {
        readable = true;
        return 0;
    }
    return socket_.WaitReadable(timeoutMs, readable);
}

std::int32_t TIdIOHandlerSocket::SocketReceive(void *block, std::int32_t capacity)
{
    return Move(capacity, [&](std::size_t size, int &error) { return socket_.Receive(block, size, error); });
}

std::int32_t TIdIOHandlerSocket::SocketSend(const void *block, std::int32_t count)
{
    return Move(count, [&](std::size_t size, int &error) { return socket_.Send(block, size, error); });
}

std::int32_t TIdIOHandlerSocket::SocketSendNow(const void *block, std::int32_t count)
{
    return Move(count, [&](std::size_t size, int &error) { return socket_.SendNow(block, size, error); });
}

// In the anti-freeze's slices where it has them, as a wait for data is.
bool TIdIOHandlerSocket::SocketWaitSendable(bool &readable)
{
    const bool slices = AntiFreezeActive() && RegisteredAntiFreeze()->WaitInSlices;
    for (bool writable = false;;) {
        RequireOpen();
        if (int error = socket_.WaitReadableOrWritable(slices ? IdleSlice() : -1, readable, writable)) {
            SetLastSocketError(error);
            ThrowSocketError(error);
        }
        AntiFreezeYield(!readable && !writable, false);
        if (readable || writable)
            return true;
    }
}
