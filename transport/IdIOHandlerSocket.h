// The socket handler over a TCP/IPv4 socket: connects (with the time-limited connect in a worker
// thread when asked), waits for data in anti-freeze slices, receives and sends.
//
// A wait lets the window run between its slices, and the window may close this socket from there
// (DropSocket when it closes). Every slice therefore starts by checking the socket, so a closed one
// ends the wait with an error at once, and SocketClose wakes and waits for a running connect worker
// before it closes the descriptor.
#pragma once

#include "platform/os/Socket.h"
#include "transport/IdIOHandler.h"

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

    // The binding of the connected socket; empty and 0 until a connect succeeds.
    const std::string &IP() const { return ip_; }
    std::int32_t Port() const { return port_; }
    const std::string &PeerIP() const { return peerIP_; }
    std::int32_t PeerPort() const { return peerPort_; }

    // The limit a connect gets with the default time limit while the anti-freeze is active.
    static constexpr std::int32_t AntiFreezeConnectTimeLimit = 120000;

private:
    void ConnectWithTimeLimit(const std::string &address, std::int32_t port, std::int32_t timeLimit);
    bool WaitReadableOnce(std::int32_t timeLimit);
    void RequireOpen() const;
    template <class Transfer> std::int32_t Move(std::int32_t count, Transfer transfer);

    os::TcpSocket socket_;
    TIdConnectThread *connectThread_ = nullptr; // the worker of a connect in progress
    std::string ip_;
    std::int32_t port_ = 0;
    std::string peerIP_;
    std::int32_t peerPort_ = 0;
};
