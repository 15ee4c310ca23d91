// A loopback listener whose backlog is full, so that the kernel leaves any further connect to it
// unanswered: a connect that waits, for the tests that close the window meanwhile.
#pragma once

#include "os/Socket.h"

#include <string>

class TUnansweredListener
{
public:
    // False when the listener could not be set up.
    bool Start()
    {
        std::string ip;
        return listener_.Listen("127.0.0.1", 0, 0) == 0 && listener_.LocalAddress(ip, port_) == 0
            && filler_.Create() == 0 && filler_.Connect("127.0.0.1", port_) == 0;
    }
    int Port() const { return port_; }

private:
    os::TcpSocket listener_;
    os::TcpSocket filler_;
    int port_ = 0;
};
