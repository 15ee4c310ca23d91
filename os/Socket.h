// TCP/IPv4 sockets and the host-name lookup, the only place that talks to the system's socket calls.
// Failures come back as the reader's socket error numbers (SocketError.h); 0 means success.
#pragma once

#include "os/SocketError.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace os
{

// The socket layer needs no start-up on this system; kept as a pair so the caller's count of live
// users has one place to start and stop it.
bool SocketLayerStart();
void SocketLayerStop();

// The first IPv4 address of host in dotted decimal. Returns 0, or the lookup's error number
// (kHostNotFound for a name that does not exist).
int ResolveIPv4(const std::string &host, std::string &address);

// A descriptor another thread can be woken through: Signal() makes a connect that waits on it
// give up. Signalling is thread-safe and may happen before the wait starts.
class WakeUpSignal
{
public:
    WakeUpSignal();
    ~WakeUpSignal();
    WakeUpSignal(const WakeUpSignal &) = delete;
    WakeUpSignal &operator=(const WakeUpSignal &) = delete;

    void Signal() const;
    int Descriptor() const { return fd_; }

private:
    int fd_ = -1;
};

// One TCP/IPv4 stream socket. Every call that fails returns the error number; sends never raise
// SIGPIPE. Only Connect(…, cancel) may run on another thread, and only while no other call runs.
class TcpSocket
{
public:
    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(const TcpSocket &) = delete;
    TcpSocket &operator=(const TcpSocket &) = delete;

    bool IsOpen() const { return fd_ >= 0; }

    int Create();
    // ip empty means any local address; port 0 any port.
    int Bind(const std::string &ip, int port);
    // A blocking connect in the calling thread.
    int Connect(const std::string &ip, int port);
    // A connect that ends early when cancel is signalled, with kSocketBadDescriptor, as if the
    // socket had been closed under it. A closed descriptor does not end a blocked connect on this
    // system, so it runs non-blocking and waits on the socket and the wake-up descriptor together.
    int Connect(const std::string &ip, int port, const WakeUpSignal &cancel);
    // Binds to ip:port (port 0: any free port) and listens.
    int Listen(const std::string &ip, int port, int backlog);
    // Waits up to timeoutMs (negative: no limit) for a connection and hands it to client.
    // kSocketTimedOut when none came.
    int Accept(TcpSocket &client, int timeoutMs);

    // Waits up to timeoutMs (negative: no limit) until a receive will not block: data has arrived,
    // the peer closed, or an error is pending.
    int WaitReadable(int timeoutMs, bool &readable);
    // Waits up to timeoutMs (negative: no limit) until a send will not block.
    int WaitWritable(int timeoutMs, bool &writable);
    // Waits up to timeoutMs (negative: no limit) until either will not block; says which.
    int WaitReadableOrWritable(int timeoutMs, bool &readable, bool &writable);
    // Bytes read (0: the peer closed), or -1 with the error number in error.
    std::ptrdiff_t Receive(void *block, std::size_t capacity, int &error);
    // Bytes accepted, or -1 with the error number in error.
    std::ptrdiff_t Send(const void *block, std::size_t count, int &error);
    // The bytes of block the socket takes at once, without waiting; -1 with kSocketWouldBlock when
    // it takes none now.
    std::ptrdiff_t SendNow(const void *block, std::size_t count, int &error);

    void ShutdownSend();
    void Close();
    // Makes Close() reset the connection instead of closing it in order.
    void SetResetOnClose();
    void SetNoDelay();
    // Non-blocking, a receive or send that cannot go on at once fails with kSocketWouldBlock.
    int SetBlocking(bool blocking);
    // Asks for a receive buffer of this many bytes (the system may round it); for a listener,
    // before Listen, so that the connections it accepts take it.
    int SetReceiveBuffer(int bytes);

    int LocalAddress(std::string &ip, int &port) const;
    int PeerAddress(std::string &ip, int &port) const;

private:
    int fd_ = -1;
};

} // namespace os
