// The client end: connects to Host:Port through a socket handler it creates when none is set.
#pragma once

#include "transport/IdTCPConnection.h"

#include <cstdint>
#include <string>

class TIdTCPClient : public TIdTCPConnection
{
public:
    TIdTCPClient() = default;

    const std::string &Host() const { return host_; }
    virtual void SetHost(const std::string &host) { host_ = host; }
    std::int32_t Port() const { return port_; }
    virtual void SetPort(std::int32_t port) { port_ = port; }
    // The local address and port to bind before connecting; empty and 0 mean any.
    std::string BoundIP;
    std::int32_t BoundPort = 0;
    // Raised at the end of a successful OpenConnection.
    TIdNotifyEvent OnConnected;

    virtual void NotifyConnected();
    // Connects to Host:Port. timeLimit in milliseconds, DefaultTimeLimit (or 0) for the default,
    // NoTimeLimit for none. With a ReadTimeout the default waits no longer than a read would, TLS
    // handshake included. Raises EIdAlreadyConnected "Already connected." on an open connection;
    // after any later failure the socket is dropped and the error passes on.
    virtual void OpenConnection(std::int32_t timeLimit = DefaultTimeLimit);

private:
    std::string host_;
    std::int32_t port_ = 0;
};
