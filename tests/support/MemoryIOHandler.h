// An in-memory socket handler, for connection and parser tests without sockets.
//
// What the connection receives comes from a byte string (Input, more can be fed at any time),
// handed out by each receive in pieces whose sizes cycle through ChunkSizes (empty: as much as the
// receive can take), so the same input can be read whole, byte by byte or in odd chunks. When the
// input runs out the handler behaves as WhenDrained says: the peer closes, the wait times out, or
// the receive fails with DrainedError. Everything the connection sends is appended to Sent.
//
//     TMemoryIOHandler handler("+OK 2 320\r\n", {1});    // byte by byte
//     TIdTCPConnection connection;
//     connection.SetIOHandler(&handler);                 // open from the start
//     connection.ReadReplyLines();
//
// StandardChunkings() lists the named chunkings every line reader is run with.
#pragma once

#include "transport/IdIOHandler.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TMemoryIOHandler : public TIdIOHandler
{
public:
    enum class Drained { Close, Timeout, Error };

    explicit TMemoryIOHandler(std::string input = {}, std::vector<std::size_t> chunkSizes = {});
    ~TMemoryIOHandler() override;

    std::string Input;
    std::size_t InputPosition = 0;
    std::vector<std::size_t> ChunkSizes;
    Drained WhenDrained = Drained::Close;
    std::int32_t DrainedError = 10054;
    // Most bytes one send accepts; 0: all of them.
    std::int32_t SendLimit = 0;
    std::string Sent;
    bool Open = true;

    // Called at the start of every wait, as a window event during the wait would run.
    std::function<void()> OnWait;

    int Receives = 0;
    int Sends = 0;
    int Waits = 0;
    int Closes = 0;
    int Connects = 0;

    void Feed(std::string_view more) { Input.append(more); }
    std::size_t Remaining() const { return Input.size() - InputPosition; }

    void SocketClose() override;
    void SocketConnect(const std::string &host, std::int32_t port, const std::string &boundIP, std::int32_t boundPort,
        std::int32_t timeLimit) override;
    bool SocketIsOpen() override { return Open; }
    // The whole input is there from the start, the answers to commands not sent yet included.
    bool AnswersArriveInTurn() const override { return false; }
    bool SocketWaitReadable(std::int32_t timeLimit) override;
    std::int32_t SocketReceive(void *block, std::int32_t capacity) override;
    std::int32_t SocketSend(const void *block, std::int32_t count) override;

    // Makes the next receive fail with code.
    void FailNextReceive(std::int32_t code) { failNextReceive_ = code; }
    // A send whose bytes FailSendIf accepts fails with SendError.
    std::function<bool(std::string_view block)> FailSendIf;
    std::int32_t SendError = 10054;

private:
    std::size_t nextChunk_ = 0;
    std::int32_t failNextReceive_ = 0;
};

struct TChunking {
    const char *name;
    std::vector<std::size_t> sizes;
};

// Whole, byte by byte, and odd chunk sizes.
const std::vector<TChunking> &StandardChunkings();
