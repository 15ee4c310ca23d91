// The connection's view of the socket layer: seven operations and the error of the last failed
// one. The connection relies only on what each operation promises here, so a test can put an
// in-memory handler in place of the socket.
#pragma once

#include "transport/IdComponent.h"

#include <cstdint>
#include <initializer_list>
#include <string>

class TIdIOHandler : public TIdComponent
{
public:
    // Shuts down the sending direction, then closes; nothing when no socket is open.
    virtual void SocketClose() { }
    // Returns with a connected socket or raises; reports hsResolving and hsConnecting.
    virtual void SocketConnect(const std::string &host, std::int32_t port, const std::string &boundIP,
        std::int32_t boundPort, std::int32_t timeLimit);
    // A socket is allocated and not closed.
    virtual bool SocketIsOpen() = 0;
    // Prepares a fresh, unconnected binding; called before every connect.
    virtual void SocketOpen() { }
    // True when a receive will not block within timeLimit (NoTimeLimit: no limit). Raises
    // EIdConnClosedGracefully "Connection Closed Gracefully." when no socket is open.
    virtual bool SocketWaitReadable(std::int32_t timeLimit) = 0;
    // Bytes read (0: the peer closed), or -1 with the error in LastSocketError. Raises
    // EIdClosedSocket "Disconnected." when the socket is not open.
    virtual std::int32_t SocketReceive(void *block, std::int32_t capacity) = 0;
    // Bytes accepted (maybe fewer than count), or -1 with the error in LastSocketError. Raises
    // EIdClosedSocket "Disconnected." when the socket is not open.
    virtual std::int32_t SocketSend(const void *block, std::int32_t count) = 0;
    // For a writer that reads while the peer takes no more (it may be waiting for us to read its
    // answers): as SocketSend, but when the socket takes nothing at once, -1 with the error
    // os::kSocketWouldBlock. A handler that cannot send without waiting sends as SocketSend does.
    virtual std::int32_t SocketSendNow(const void *block, std::int32_t count) { return SocketSend(block, count); }
    // After such a -1: waits until a send takes bytes or a receive will not block; readable when
    // the latter (both may hold). False when the handler cannot wait so (the send then waits).
    virtual bool SocketWaitSendable(bool &readable)
    {
        readable = false;
        return false;
    }

    // Whether the peer's bytes arrive as it sends them, so that bytes waiting before a command goes
    // out were sent before it: true for a socket. A stand-in that holds a whole session's answers
    // from the start (a test's script) says false, and nothing can be told from its waiting bytes.
    virtual bool AnswersArriveInTurn() const { return true; }
    // The error number of the last failed socket call.
    std::int32_t LastSocketError() const { return lastSocketError_; }

    // For the result of a socket call: false when it did not fail. When it failed (-1), true if its
    // error is one of tolerated; any other error raises EIdSocketError.
    bool CheckSocketResult(std::int32_t result, std::initializer_list<std::int32_t> tolerated);

protected:
    void SetLastSocketError(std::int32_t code) { lastSocketError_ = code; }

private:
    std::int32_t lastSocketError_ = 0;
};
