/*
 * Implements the reader's socket layer over POSIX: IPv4 TCP sockets that block by default, with
 * every failure returned as a number in the reader's own numbering, built by SocketErrorFromErrno
 * or one of the kHost and kSocket constants. Waits go through PollRetrying, and sends and receives
 * loop on EINTR, so a signal never ends a call early. A TcpSocket owns fd_ until Close or its
 * destructor; Create (or Listen, which calls it) must come before Bind or Connect. A WakeUpSignal
 * is an eventfd whose readability aborts the cancellable Connect. SocketLayerStart and
 * SocketLayerStop have nothing to do here.
 */
#include "os/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace os
{

namespace
{

    // Reads errno, so it must run straight after the failing call, before anything else can change
    // errno.
    int LastError() { return SocketErrorFromErrno(errno); }

    // The lookup's own failures in the same numbering as a failed host lookup of the reader.
    int LookupError(int result)
    {
        // EAI_SYSTEM leaves the reason in errno; any code not listed, such as EAI_FAIL, becomes
        // kHostNoRecovery.
        switch (result) {
        case EAI_NONAME:
            return kHostNotFound;
        case EAI_AGAIN:
            return kHostTryAgain;
        case EAI_NODATA:
        case EAI_ADDRFAMILY:
            return kHostNoData;
        case EAI_MEMORY:
            return SocketErrorFromErrno(ENOMEM);
        case EAI_FAMILY:
            return SocketErrorFromErrno(EAFNOSUPPORT);
        case EAI_SOCKTYPE:
            return SocketErrorFromErrno(ESOCKTNOSUPPORT);
        case EAI_SYSTEM:
            return LastError();
        default:
            return kHostNoRecovery;
        }
    }

    int MakeAddress(const std::string &ip, int port, sockaddr_in &address)
    {
        std::memset(&address, 0, sizeof address);
        address.sin_family = AF_INET;
        // Checked before htons, which would otherwise cut 70000 down to 4464 instead of rejecting
        // it.
        if (port < 0 || port > 65535)
            return kSocketInvalidArgument;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        // An empty ip binds every local interface.
        if (ip.empty()) {
            address.sin_addr.s_addr = htonl(INADDR_ANY);
            return 0;
        }
        // inet_aton takes every form of a dotted address the system knows (hexadecimal and octal
        // fields as well), as the reader's own check for a dotted address does.
        if (::inet_aton(ip.c_str(), &address.sin_addr) == 0)
            return kSocketInvalidArgument;
        return 0;
    }

    int AddressText(const sockaddr_in &address, std::string &ip, int &port)
    {
        char text[INET_ADDRSTRLEN] = {};
        if (!::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text))
            return LastError();
        ip = text;
        port = ntohs(address.sin_port);
        return 0;
    }

    // The local or the peer end of a socket, as getter (getsockname or getpeername) tells it.
    int EndAddress(int fd, int (*getter)(int, sockaddr *, socklen_t *), std::string &ip, int &port)
    {
        sockaddr_in address {};
        socklen_t length = sizeof address;
        // Only AF_INET sockets are made here, so a sockaddr_in holds every answer.
        if (getter(fd, reinterpret_cast<sockaddr *>(&address), &length) < 0)
            return LastError();
        return AddressText(address, ip, port);
    }

    int SetDescriptorBlocking(int fd, bool blocking)
    {
        // The other flags are read first and kept; only O_NONBLOCK changes.
        int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0)
            return LastError();
        flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
        return ::fcntl(fd, F_SETFL, flags) < 0 ? LastError() : 0;
    }

    // poll() that survives signals: an interrupted wait goes on with the time that is left.
    int PollRetrying(pollfd *fds, nfds_t count, int timeoutMs)
    {
        using Clock = std::chrono::steady_clock;
        // The deadline is fixed once. A negative timeout stays negative below and waits forever,
        // and 0 only checks. With 1000 ms and a signal after 300, the next poll waits about 700.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
        for (;;) {
            int left = timeoutMs;
            if (timeoutMs > 0) {
                auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                left = remaining < 0 ? 0 : static_cast<int>(remaining);
            }
            int result = ::poll(fds, count, left);
            // A timeout (0) or any error other than EINTR ends the loop.
            if (result >= 0 || errno != EINTR)
                return result;
        }
    }

    // A hang-up or a pending error also counts as ready: the next receive or send returns at once.
    int WaitFor(int fd, short events, int timeoutMs, bool &ready)
    {
        ready = false;
        pollfd wait { fd, events, 0 };
        int result = PollRetrying(&wait, 1, timeoutMs);
        if (result < 0)
            return LastError();
        // POLLNVAL means fd is not an open descriptor.
        if (result > 0 && (wait.revents & POLLNVAL))
            return kSocketBadDescriptor;
        // poll counts the descriptor when any revents bit is set, POLLHUP or POLLERR included,
        // which makes ready true even without the asked event.
        ready = result > 0;
        return 0;
    }

} // namespace

bool SocketLayerStart() { return true; }

void SocketLayerStop() { }

int ResolveIPv4(const std::string &host, std::string &address)
{
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    // Only IPv4 stream addresses are asked for, and no service, so the port in each answer is 0
    // and is ignored.
    int result = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (result != 0)
        return LookupError(result);
    // Stays kHostNoData when the list holds no IPv4 entry; otherwise the first entry found decides
    // the result.
    int error = kHostNoData;
    for (addrinfo *entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr) {
            int port = 0;
            error = AddressText(*reinterpret_cast<const sockaddr_in *>(entry->ai_addr), address, port);
            break;
        }
    }
    ::freeaddrinfo(found);
    return error;
}

// Non-blocking, so a write never stalls Signal. fd_ is -1 when eventfd failed, and then Signal
// does nothing.
WakeUpSignal::WakeUpSignal()
    : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

WakeUpSignal::~WakeUpSignal()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void WakeUpSignal::Signal() const
{
    if (fd_ < 0)
        return;
    // Each Signal adds 1 to the counter, and a counter above 0 makes the descriptor readable.
    std::uint64_t one = 1;
    // A full counter already wakes every waiter, so a failed write loses nothing.
    [[maybe_unused]] auto written = ::write(fd_, &one, sizeof one);
}

TcpSocket::~TcpSocket() { Close(); }

int TcpSocket::Create()
{
    // Drops a descriptor left from an earlier use, so a reused TcpSocket holds exactly one.
    Close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return fd_ < 0 ? LastError() : 0;
}

int TcpSocket::Bind(const std::string &ip, int port)
{
    sockaddr_in address;
    if (int error = MakeAddress(ip, port, address))
        return error;
    if (::bind(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) < 0)
        return LastError();
    return 0;
}

int TcpSocket::Connect(const std::string &ip, int port)
{
    sockaddr_in address;
    if (int error = MakeAddress(ip, port, address))
        return error;
    if (::connect(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return 0;
    // After EINTR the connect carries on in the kernel; calling connect again would report
    // EALREADY instead of the outcome.
    if (errno != EINTR)
        return LastError();
    // An interrupted connect goes on in the background; wait for its outcome like a non-blocking one.
    pollfd wait { fd_, POLLOUT, 0 };
    if (PollRetrying(&wait, 1, -1) < 0)
        return LastError();
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
        return LastError();
    // SO_ERROR carries the final result of the background connect, 0 on success.
    return error ? SocketErrorFromErrno(error) : 0;
}

int TcpSocket::Connect(const std::string &ip, int port, const WakeUpSignal &cancel)
{
    sockaddr_in address;
    if (int error = MakeAddress(ip, port, address))
        return error;
    // Non-blocking, so connect returns EINPROGRESS at once and the wait can also watch the cancel
    // descriptor.
    if (int error = SetDescriptorBlocking(fd_, false))
        return error;
    int error = 0;
    if (::connect(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) < 0) {
        if (errno != EINPROGRESS && errno != EINTR) {
            error = LastError();
        } else {
            // No timeout: only the connect finishing or a Signal ends this wait.
            pollfd waits[2] = { { fd_, POLLOUT, 0 }, { cancel.Descriptor(), POLLIN, 0 } };
            if (PollRetrying(waits, 2, -1) < 0) {
                error = LastError();
            } else if (waits[1].revents != 0) {
                error = kSocketBadDescriptor;
            } else {
                socklen_t length = sizeof error;
                if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
                    error = errno;
                error = error ? SocketErrorFromErrno(error) : 0;
            }
        }
    }
    // Reads and sends after the connect block, as everywhere else.
    if (int blockingError = SetDescriptorBlocking(fd_, true); blockingError && !error)
        error = blockingError;
    return error;
}

int TcpSocket::Listen(const std::string &ip, int port, int backlog)
{
    if (int error = Create())
        return error;
    // SO_REUSEADDR lets the port be bound again while connections of an earlier listener linger;
    // if setting it fails, that is not reported.
    int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (int error = Bind(ip, port))
        return error;
    return ::listen(fd_, backlog) < 0 ? LastError() : 0;
}

int TcpSocket::Accept(TcpSocket &client, int timeoutMs)
{
    pollfd wait { fd_, POLLIN, 0 };
    // -1 waits forever, and 0 only checks whether a client is waiting.
    int ready = PollRetrying(&wait, 1, timeoutMs);
    if (ready < 0)
        return LastError();
    if (ready == 0)
        return kSocketTimedOut;
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return LastError();
    // The client's old descriptor is closed only after accept succeeded; on any failure the client
    // keeps what it had.
    client.Close();
    client.fd_ = fd;
    return 0;
}

int TcpSocket::WaitReadable(int timeoutMs, bool &readable) { return WaitFor(fd_, POLLIN, timeoutMs, readable); }

int TcpSocket::WaitWritable(int timeoutMs, bool &writable) { return WaitFor(fd_, POLLOUT, timeoutMs, writable); }

int TcpSocket::WaitReadableOrWritable(int timeoutMs, bool &readable, bool &writable)
{
    readable = writable = false;
    pollfd wait { fd_, POLLIN | POLLOUT, 0 };
    int result = PollRetrying(&wait, 1, timeoutMs);
    if (result < 0)
        return LastError();
    if (result > 0 && (wait.revents & POLLNVAL))
        return kSocketBadDescriptor;
    // A hang-up or an error is for the receive to tell.
    readable = (wait.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    // Only POLLOUT counts as writable; a hang-up shows up on the read side alone.
    writable = (wait.revents & POLLOUT) != 0;
    return 0;
}

std::ptrdiff_t TcpSocket::SendNow(const void *block, std::size_t count, int &error)
{
    for (;;) {
        // MSG_DONTWAIT turns a full send buffer into an EAGAIN error instead of a wait, and
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE.
        ssize_t n = ::send(fd_, block, count, MSG_NOSIGNAL | MSG_DONTWAIT);
        // The count may be below count, and even 0 for an empty block; the caller sends the rest.
        if (n >= 0)
            return n;
        if (errno != EINTR) {
            error = LastError();
            return -1;
        }
    }
}

std::ptrdiff_t TcpSocket::Receive(void *block, std::size_t capacity, int &error)
{
    for (;;) {
        ssize_t n = ::recv(fd_, block, capacity, 0);
        // 0 means the peer closed its sending side.
        if (n >= 0)
            return n;
        if (errno != EINTR) {
            error = LastError();
            return -1;
        }
    }
}

std::ptrdiff_t TcpSocket::Send(const void *block, std::size_t count, int &error)
{
    for (;;) {
        ssize_t n = ::send(fd_, block, count, MSG_NOSIGNAL);
        // Even blocking, a send may take fewer bytes than count.
        if (n >= 0)
            return n;
        if (errno != EINTR) {
            error = LastError();
            return -1;
        }
    }
}

int TcpSocket::SetReceiveBuffer(int bytes)
{
    return ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0 ? 0 : LastError();
}

void TcpSocket::ShutdownSend()
{
    // The peer sees the end of the stream, while receiving still works.
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_WR);
}

void TcpSocket::Close()
{
    if (fd_ < 0)
        return;
    ::close(fd_);
    // -1 marks the socket closed, so a second Close or the destructor after Close does nothing.
    fd_ = -1;
}

void TcpSocket::SetResetOnClose()
{
    // Linger on with zero time: close discards unsent data and resets the connection.
    linger reset { 1, 0 };
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

int TcpSocket::SetBlocking(bool blocking) { return SetDescriptorBlocking(fd_, blocking); }

void TcpSocket::SetNoDelay()
{
    // Small writes go out at once instead of waiting to be joined; if setting the option fails,
    // that is not reported.
    int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// ip and port are set only when the call returns 0.
int TcpSocket::LocalAddress(std::string &ip, int &port) const { return EndAddress(fd_, ::getsockname, ip, port); }

int TcpSocket::PeerAddress(std::string &ip, int &port) const { return EndAddress(fd_, ::getpeername, ip, port); }

} // namespace os
