/*
 * Serves receives from Input, starting at InputPosition, and appends sends to Sent. Each operation
 * first checks Open and is counted, and receive and send failures can be armed by the test.
 */
#include "support/MemoryIOHandler.h"

#include "common/IdException.h"

#include <algorithm>
#include <cstring>
#include <utility>

TMemoryIOHandler::TMemoryIOHandler(std::string input, std::vector<std::size_t> chunkSizes)
    : Input(std::move(input))
    , ChunkSizes(std::move(chunkSizes))
{
}

// SocketClose counts a close only while the handler is open, so closing early and then destroying
// counts once.
TMemoryIOHandler::~TMemoryIOHandler() { SocketClose(); }

void TMemoryIOHandler::SocketClose()
{
    if (!Open)
        return;
    Open = false;
    ++Closes;
}

void TMemoryIOHandler::SocketConnect(const std::string &, std::int32_t, const std::string &, std::int32_t, std::int32_t)
{
    Open = true;
    ++Connects;
}

// OnWait may close the handler, so Open is checked again after it. The wait reports readable when
// bytes remain, a failure is armed, or the drained mode is Close or Error, so the next receive
// reports the close or the error. Only Timeout reports nothing.
bool TMemoryIOHandler::SocketWaitReadable(std::int32_t)
{
    if (!Open)
        throw EIdConnClosedGracefully("Connection Closed Gracefully.");
    ++Waits;
    if (OnWait)
        OnWait();
    if (!Open)
        throw EIdConnClosedGracefully("Connection Closed Gracefully.");
    return Remaining() > 0 || failNextReceive_ != 0 || WhenDrained != Drained::Timeout;
}

std::int32_t TMemoryIOHandler::SocketReceive(void *block, std::int32_t capacity)
{
    if (!Open)
        throw EIdClosedSocket("Disconnected.");
    ++Receives;
    // std::exchange resets the code to 0, so an armed failure hits one receive only.
    if (failNextReceive_ != 0) {
        SetLastSocketError(std::exchange(failNextReceive_, 0));
        return -1;
    }
    if (Remaining() == 0) {
        if (WhenDrained == Drained::Error) {
            SetLastSocketError(DrainedError);
            return -1;
        }
        // Zero bytes tells the connection the peer closed.
        return 0;
    }
    // A negative capacity counts as 0.
    std::size_t n = std::min(Remaining(), static_cast<std::size_t>(std::max(capacity, 0)));
    if (!ChunkSizes.empty()) {
        // Sizes cycle by receive count, and a size of 0 counts as 1. With sizes {3,1,7} and 10
        // bytes, the receives give 3, 1, then 6.
        n = std::min(n, std::max<std::size_t>(ChunkSizes[nextChunk_ % ChunkSizes.size()], 1));
        ++nextChunk_;
    }
    std::memcpy(block, Input.data() + InputPosition, n);
    InputPosition += n;
    return static_cast<std::int32_t>(n);
}

std::int32_t TMemoryIOHandler::SocketSend(const void *block, std::int32_t count)
{
    if (!Open)
        throw EIdClosedSocket("Disconnected.");
    ++Sends;
    if (FailSendIf && FailSendIf(std::string_view(static_cast<const char *>(block), static_cast<std::size_t>(count)))) {
        SetLastSocketError(SendError);
        return -1;
    }
    // With SendLimit 4, a send of 10 bytes returns 4, and the caller must send the rest.
    std::int32_t n = SendLimit > 0 ? std::min(count, SendLimit) : count;
    Sent.append(static_cast<const char *>(block), static_cast<std::size_t>(n));
    return n;
}

const std::vector<TChunking> &StandardChunkings()
{
    static const std::vector<TChunking> chunkings = {
        { "Whole", {} },
        { "ByteByByte", { 1 } },
        { "OddChunks", { 3, 1, 7, 2, 13 } },
        { "Pairs", { 2 } },
    };
    return chunkings;
}
