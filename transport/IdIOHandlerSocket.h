// The socket handler over a TCP/IPv4 socket: connects (with the time-limited connect in a worker
// thread when asked), waits for data in anti-freeze slices, receives and sends.
//
// A wait lets the window run between its slices, and the window may close this socket from there
// (DropSocket when it closes). Every slice therefore starts by checking the socket, so a closed one
// ends the wait with an error at once, and SocketClose wakes and waits for a running connect worker
// before it closes the descriptor.
#pragma once

#include "common/IdException.h"
#include "os/Socket.h"
#include "transport/IdIOHandler.h"

#include <algorithm>
#include <cstdint>
#include <string>

class TIdConnectThread;

class TIdIOHandlerSocket : public TIdIOHandler
{
public:
    TIdIOHandlerSocket() = default;
    ~TIdIOHandlerSocket() override;

    void SocketClose() override;
    void SocketConnect(const std::string &host, std::int32_t port, const std::string &boundIP, std::int32_t boundPort,
        std::int32_t timeLimit) override;
    bool SocketIsOpen() override { return socket_.IsOpen(); }
    void SocketOpen() override;
    bool SocketWaitReadable(std::int32_t timeLimit) override;
    std::int32_t SocketReceive(void *block, std::int32_t capacity) override;
    std::int32_t SocketSend(const void *block, std::int32_t count) override;
    std::int32_t SocketSendNow(const void *block, std::int32_t count) override;
    bool SocketWaitSendable(bool &readable) override;

    // The binding of the connected socket; empty and 0 until a connect succeeds.
    const std::string &IP() const { return ip_; }
    std::int32_t Port() const { return port_; }
    const std::string &PeerIP() const { return peerIP_; }
    std::int32_t PeerPort() const { return peerPort_; }

    // The limit a connect gets with the default time limit while the anti-freeze is active.
    static constexpr std::int32_t AntiFreezeConnectTimeLimit = 120000;

protected:
    os::TcpSocket &Socket() { return socket_; }
    // One wait of up to timeoutMs until a receive will not block; a handler that buffers received
    // bytes of its own counts them as well. Without a limit (negative) the plain socket leaves the
    // wait to the blocking receive that follows.
    virtual int WaitSocketReadable(int timeoutMs, bool &readable);
    // One receive or send through transfer(size, error): the byte count, or -1 with the error
    // kept in LastSocketError. Raises EIdClosedSocket "Disconnected." when the socket is closed.
    template <class Transfer> std::int32_t Move(std::int32_t count, Transfer transfer);
    // The anti-freeze's idle time-out, at least 1 ms.
    static std::int32_t IdleSlice();

private:
    void ConnectWithTimeLimit(const std::string &address, std::int32_t port, std::int32_t timeLimit);
    bool WaitReadableOnce(std::int32_t timeLimit);
    void RequireOpen() const;

    os::TcpSocket socket_;
    TIdConnectThread *connectThread_ = nullptr; // the worker of a connect in progress
    std::string ip_;
    std::int32_t port_ = 0;
    std::string peerIP_;
    std::int32_t peerPort_ = 0;
};

template <class Transfer> std::int32_t TIdIOHandlerSocket::Move(std::int32_t count, Transfer transfer)
{
    if (!socket_.IsOpen())
        throw EIdClosedSocket("Disconnected.");
    int error = 0;
    auto n = transfer(static_cast<std::size_t>(std::max(count, 0)), error);
    if (n < 0) {
        SetLastSocketError(error);
        return -1;
    }
    return static_cast<std::int32_t>(n);
}
