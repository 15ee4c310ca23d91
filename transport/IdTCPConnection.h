// A blocking, buffered, line-oriented client connection: the engine every line protocol of the
// reader runs on. Protocol code says what replies mean; all buffering, line splitting, waiting and
// socket handling stays here.
//
// Received bytes wait in ReceiveBuffer and are consumed from its front. Lines end at LF; a CR in
// front of it is dropped. Writes go to the socket at once. Waits let the window run (anti-freeze),
// and the window may drop the socket meanwhile: the waiting operation then ends with an error. A
// socket handler the connection created is never freed under an operation that is still using it.
#pragma once

#include "common/StringList.h"
#include "transport/IdBuffer.h"
#include "transport/IdComponent.h"
#include "transport/IdRFCReply.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TIdIOHandler;

enum TIdMaxLineAction { maException, maSplit };

// Reply codes a caller accepts; empty accepts every code.
using TIdReplyCodes = std::vector<std::int32_t>;

class TIdTCPConnection : public TIdComponent
{
public:
    TIdTCPConnection();
    ~TIdTCPConnection() override;

    // Time limit of each wait for data when the caller gives none; 0 means no limit.
    std::int32_t ReadTimeout = 0;
    // Longest line ReadLine accepts, counted in bytes in front of the LF (a CR included); 0: no limit.
    std::int32_t MaxLineLength = 16384;
    TIdMaxLineAction MaxLineAction = maException;
    // Most bytes taken from the socket by one receive.
    std::int32_t RecvBufferSize = 32768;
    // Block size for sending whole streams.
    std::int32_t SendBufferSize = 32768;
    // Clears the top bit of every received byte.
    bool ASCIIFilter = false;
    // Most lines one reply may take, blank lines in front of it included; 0 means no limit. A
    // server's reply is one line, or a few dozen in the protocols that continue one; a thousand is
    // far past any of them and still stops a server that sends line ends and nothing else.
    static constexpr std::int32_t DefaultMaxReplyLines = 1000;
    std::int32_t MaxReplyLines = DefaultMaxReplyLines;
    TIdNotifyEvent OnDisconnected;

    // The last reply read.
    TIdRFCReply LastReply;

    TIdIOHandler *IOHandler() const { return ioHandler_; }
    // Releases a handler the connection created; the new one is not owned.
    void SetIOHandler(TIdIOHandler *handler);

    // Bytes received and not yet consumed, oldest first.
    TIdManagedBuffer &ReceiveBuffer() { return receiveBuffer_; }
    // The socket is known to be closed.
    bool PeerClosed() const { return peerClosed_; }

    virtual void NotifyDisconnected();
    // Empties ReceiveBuffer and forgets an earlier close.
    virtual void ResetInput();
    // Reacts to a closed socket: drops it, reports "Disconnected." and raises OnDisconnected once;
    // raises EIdConnClosedGracefully when raiseIfClosed and nothing buffered counts (ignoreBuffer).
    virtual void DetectDisconnect(bool raiseIfClosed, bool ignoreBuffer);
    // Returns code when allowedCodes is empty or holds it; otherwise RaiseReplyError.
    virtual std::int32_t CheckReply(std::int32_t code, const TIdReplyCodes &allowedCodes);
    virtual bool IsConnected();
    // Reports, closes the socket, releases a handler it created, raises OnDisconnected.
    virtual void CloseConnection();
    // Closes the socket without a report or an event. Safe to call while an operation waits (from
    // a window event during the wait): that operation then ends with an error.
    virtual void DropSocket();
    // Reads one reply into LastReply and checks its code.
    virtual std::int32_t ReadReply(const TIdReplyCodes &allowedCodes);
    // Raises EIdProtocolReplyError for LastReply.
    virtual void RaiseReplyError();
    // Waits for data and appends what one receive brings to ReceiveBuffer: the byte count, 0 when
    // the connection closed, -1 when the wait expired and raiseOnTimeout is false.
    virtual std::int32_t FillReceiveBuffer(bool raiseIfClosed, std::int32_t timeLimit, bool raiseOnTimeout);
    // The most bytes ReceiveBuffer takes in while a write waits for the peer to read (see WriteRaw);
    // past it the write just waits.
    static constexpr std::size_t MaxReceivedWhileWriting = std::size_t(4) << 20;
    // One line without its terminator (empty: LF, whose CR in front is dropped too); maxLength -1
    // means MaxLineLength. Returns the empty string when the peer closed with an unterminated rest
    // buffered, or when an explicit time limit expired.
    virtual std::string ReadLine(
        std::string_view terminator = {}, std::int32_t timeLimit = DefaultTimeLimit, std::int32_t maxLength = -1);
    // ReadLine into line, whose storage is reused: a reader that takes a long body line by line
    // then allocates nothing per line. line is overwritten, also when the result is empty.
    void ReadLineInto(std::string &line, std::string_view terminator = {}, std::int32_t timeLimit = DefaultTimeLimit,
        std::int32_t maxLength = -1);
    // The first of at most attempts lines that is not blank, trimmed.
    std::string ReadNonBlankLine(std::int32_t attempts);
    // Writes line and CR LF, then reads and checks the reply; returns its code.
    virtual std::int32_t SendCommand(std::string_view line, const TIdReplyCodes &allowedCodes);
    // The same with one allowed code; -1 accepts every reply.
    std::int32_t SendCommand(std::string_view line, std::int32_t code);
    void WriteRaw(const void *block, std::int32_t count);
    virtual void WriteText(std::string_view text);
    // Text and CR LF in one write.
    virtual void WriteLine(std::string_view text);
    // Reads one reply, single- or multi-line, into LastReply.
    void ReadReplyLines();

    // Reads lines up to the delimiter line (compared exactly, before the dot handling). With
    // undoDotStuffing a line beginning ".." loses its first dot. A string list gets each line, a
    // stream each line and CR LF; without a target the lines are dropped. lineCount: lines stored.
    void ReadLinesUntil(TStringList &target, std::string_view delimiter, bool undoDotStuffing, std::int32_t &lineCount);
    void ReadLinesUntil(TStringList &target, std::string_view delimiter, bool undoDotStuffing);
    void ReadLinesUntil(TStream &target, std::string_view delimiter, bool undoDotStuffing, std::int32_t &lineCount);
    void ReadLinesUntil(TStream &target, std::string_view delimiter, bool undoDotStuffing);
    void ReadLinesUntil(std::nullptr_t, std::string_view delimiter, bool undoDotStuffing, std::int32_t &lineCount);
    // Fills block with exactly count received bytes.
    void ReadExact(void *block, std::int32_t count);

    // A bound on one answer of the server, for as long as it lives: its reads may take at most
    // bytes more from the connection, and the reader may make at most bytes of decoded content of
    // them (ChargeDecoded). Past either, the connection is closed and EIdLimitExceeded raised with
    // text. Limits nest, and each in force counts; bytes < 0 sets none.
    class ReadLimit
    {
    public:
        ReadLimit(TIdTCPConnection &connection, std::int64_t bytes, std::string text);
        ~ReadLimit();
        ReadLimit(const ReadLimit &) = delete;
        ReadLimit &operator=(const ReadLimit &) = delete;

    private:
        friend class TIdTCPConnection;
        TIdTCPConnection &connection_;
        ReadLimit *outer_;
        bool active_;
        std::int64_t readLeft_;
        std::int64_t decodedLeft_;
        std::string text_;
    };
    // Counts count bytes of decoded content against the read limits in force.
    void ChargeDecoded(std::int64_t count);
    // A reader of the answer stops at a bound of its own: as RaiseLimitExceeded.
    [[noreturn]] void AbandonAnswer(const std::string &text) { RaiseLimitExceeded(text); }

protected:
    void Notification(TIdComponent *destroyed) override;

    // Keeps the socket handler alive while an operation uses it: a handler released meanwhile (the
    // window closed the connection during a wait) is freed once the outermost use ends.
    class HandlerUse
    {
    public:
        explicit HandlerUse(TIdTCPConnection &connection);
        ~HandlerUse();
        HandlerUse(const HandlerUse &) = delete;
        HandlerUse &operator=(const HandlerUse &) = delete;

    private:
        TIdTCPConnection &connection_;
    };

    // Makes handler the connection's own, released by CloseConnection.
    void AdoptIOHandler(std::unique_ptr<TIdIOHandler> handler);
    bool OwnsIOHandler() const { return ownedHandler_ != nullptr; }

    // The server sent more than a limit allows: the rest of its answer is not read, so nothing on
    // the connection can be told from the next answer any more. Closes it, forgets what was
    // received, and raises EIdLimitExceeded with text.
    [[noreturn]] void RaiseLimitExceeded(const std::string &text);

private:
    template <class Store>
    void ReadLinesInto(Store &&store, std::string_view delimiter, bool undoDotStuffing, std::int32_t &lineCount);
    void ReleaseIOHandler();
    // Takes count from one counter of every read limit in force, or raises the first one's error
    // when it has less left.
    void Charge(std::int64_t ReadLimit::*left, std::int64_t count);
    // ReadNonBlankLine, counting the lines it reads off attemptsLeft.
    std::string NextNonBlankLine(std::int32_t &attemptsLeft);
    // One receive appended to ReceiveBuffer: the byte count, 0 when the peer closed.
    std::int32_t ReceiveOnce(TIdIOHandler &handler);

    TIdIOHandler *ioHandler_ = nullptr;
    std::unique_ptr<TIdIOHandler> ownedHandler_;
    std::vector<std::unique_ptr<TIdIOHandler>> retiredHandlers_;
    int handlerUses_ = 0;
    TIdManagedBuffer receiveBuffer_;
    bool peerClosed_ = false;
    ReadLimit *readLimit_ = nullptr; // the innermost in force
};
