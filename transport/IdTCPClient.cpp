#include "transport/IdTCPClient.h"

#include "common/IdException.h"
#include "transport/IdIOHandlerSocket.h"

#include <algorithm>

void TIdTCPClient::NotifyConnected()
{
    if (OnConnected)
        OnConnected(this);
}

void TIdTCPClient::OpenConnection(std::int32_t timeLimit)
{
    if (IOHandler() && IOHandler()->SocketIsOpen())
        throw EIdAlreadyConnected("Already connected.");
    if (!IOHandler()) {
        auto handler = std::make_unique<TIdIOHandlerSocket>();
        // The socket layer's resolving and connecting reports reach the same handler.
        handler->OnStatus = OnStatus;
        AdoptIOHandler(std::move(handler));
    }
    // A caller that bounds every wait for the server (ReadTimeout) means the connect as well.
    if ((timeLimit == DefaultTimeLimit || timeLimit == 0) && ReadTimeout > 0)
        timeLimit = std::min(ReadTimeout, TIdIOHandlerSocket::AntiFreezeConnectTimeLimit);
    HandlerUse use(*this);
    TIdIOHandler *handler = IOHandler();
    try {
        handler->SocketOpen();
        ResetInput();
        handler->SocketConnect(Host(), Port(), BoundIP, BoundPort, timeLimit == 0 ? DefaultTimeLimit : timeLimit);
        ReportStatus(hsConnected, { Host() });
        NotifyConnected();
    } catch (...) {
        DropSocket();
        throw;
    }
}
