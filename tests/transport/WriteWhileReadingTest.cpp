// A write to a peer that reads no more of it until its own answers are read (a server answering
// pipelined commands): the connection receives those answers while the write waits, so neither side
// waits for the other for ever.
#include "os/SocketError.h"
#include "support/MemoryIOHandler.h"
#include "transport/IdTCPConnection.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

// Takes at most Room bytes of what is written while answers wait unread (its buffers are full);
// once they are all read, it takes everything. A send that would have to wait for answers nobody
// reads would wait for ever: the test fails instead.
class TBusyPeer : public TMemoryIOHandler
{
public:
    using TMemoryIOHandler::TMemoryIOHandler;
    std::size_t Room = 16;
    int WouldBlock = 0;

    std::int32_t SocketSendNow(const void *block, std::int32_t count) override
    {
        if (Remaining() > 0 && taken_ >= Room) {
            ++WouldBlock;
            SetLastSocketError(os::kSocketWouldBlock);
            return -1;
        }
        const std::int32_t most = Remaining() > 0 ? static_cast<std::int32_t>(Room - taken_) : count;
        const std::int32_t n = TMemoryIOHandler::SocketSend(block, std::min(count, most));
        taken_ += static_cast<std::size_t>(n);
        return n;
    }
    bool SocketWaitSendable(bool &readable) override
    {
        readable = Remaining() > 0;
        return true;
    }
    std::int32_t SocketSend(const void *block, std::int32_t count) override
    {
        if (Remaining() > 0 && taken_ >= Room) {
            ADD_FAILURE() << "a send waits for a peer that waits for its answers to be read";
            Input.resize(InputPosition);
        }
        return TMemoryIOHandler::SocketSend(block, count);
    }

private:
    std::size_t taken_ = 0;
};

TEST(WriteWhileReading, AnswersArrivingDuringAWriteAreReceivedAndKeptInOrder)
{
    std::string commands;
    std::string answers;
    for (int n = 1; n <= 200; ++n) {
        commands += "TOP " + std::to_string(n) + " 0\r\n";
        answers += "+OK\r\nSubject: " + std::to_string(n) + "\r\n.\r\n";
    }
    TBusyPeer peer(answers, { 7 });
    TIdTCPConnection connection;
    connection.SetIOHandler(&peer);
    connection.WriteText(commands);
    EXPECT_EQ(peer.Sent, commands);
    EXPECT_GT(peer.WouldBlock, 0);
    // What arrived during the write is read as any answer is, in order.
    for (int n = 1; n <= 200; ++n) {
        ASSERT_EQ(connection.ReadLine(), "+OK");
        ASSERT_EQ(connection.ReadLine(), "Subject: " + std::to_string(n));
        ASSERT_EQ(connection.ReadLine(), ".");
    }
}

} // namespace
