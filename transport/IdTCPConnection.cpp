/*
 * Runs line protocols over a socket handler: writes go straight through WriteRaw, while reads pull
 * socket data into the receive buffer through FillReceiveBuffer and ReceiveOnce and consume it
 * from the front with ReadLineInto, ReadExact and the reply readers. A HandlerUse guard is held
 * around each wait, so a handler released by the window mid-wait is parked in retiredHandlers_
 * until the outermost guard ends. DetectDisconnect runs around receives, reads and writes, turning
 * a closed socket into one report, one event and, where asked, an exception. ReadLimit objects
 * form a chain through readLimit_, and consumed bytes are charged to every limit in the chain
 * before they leave the buffer.
 */
#include "transport/IdTCPConnection.h"

#include "common/IdException.h"
#include "common/IdGlobal.h"
#include "os/SecretMemory.h"
#include "os/SocketError.h"
#include "transport/IdAntiFreezeBase.h"
#include "transport/IdIOHandler.h"
#include "transport/IdStack.h"

#include <algorithm>
#include <cstring>
#include <limits>

TIdTCPConnection::HandlerUse::HandlerUse(TIdTCPConnection &connection)
    : connection_(connection)
{
    ++connection_.handlerUses_;
}

TIdTCPConnection::HandlerUse::~HandlerUse()
{
    // Only the outermost use frees the parked handlers; nested uses just count, so a handler
    // released during an inner wait stays alive for the outer operation still holding its pointer.
    if (--connection_.handlerUses_ == 0)
        connection_.retiredHandlers_.clear();
}

TIdTCPConnection::ReadLimit::ReadLimit(TIdTCPConnection &connection, std::int64_t bytes, std::string text)
    : connection_(connection)
    , outer_(connection.readLimit_)
    , active_(bytes >= 0)
    , readLeft_(bytes)
    , decodedLeft_(bytes)
    , text_(std::move(text))
{
    // Both counters start at bytes; an inactive limit (bytes < 0) leaves the chain untouched, so
    // its destructor must not pop it either.
    if (active_)
        connection_.readLimit_ = this;
}

TIdTCPConnection::ReadLimit::~ReadLimit()
{
    // Pops this limit by restoring the one it hid; limits must end innermost first, as scoped
    // objects do.
    if (active_)
        connection_.readLimit_ = outer_;
}

TIdTCPConnection::TIdTCPConnection()
{
    // Every drop from the receive buffer is read progress.
    receiveBuffer_.BytesDroppedNotify = [this](TIdSimpleBuffer &, std::int32_t count) { AddWork(wmRead, count); };
}

TIdTCPConnection::~TIdTCPConnection()
{
    // The socket is closed first; an owned handler is then freed with ownedHandler_, while a
    // borrowed one is only asked to stop notifying this connection.
    DropSocket();
    if (ioHandler_ && !ownedHandler_)
        ioHandler_->RemoveFreeNotification(this);
    ioHandler_ = nullptr;
}

void TIdTCPConnection::SetIOHandler(TIdIOHandler *handler)
{
    if (handler == ioHandler_)
        return;
    // An owned handler is released, and parked if an operation is using it; a borrowed one is
    // unregistered. Notification then clears ioHandler_ when the new borrowed handler is reported
    // destroyed.
    if (ownedHandler_)
        ReleaseIOHandler();
    else if (ioHandler_)
        ioHandler_->RemoveFreeNotification(this);
    ioHandler_ = handler;
    if (handler)
        handler->FreeNotification(this);
}

void TIdTCPConnection::AdoptIOHandler(std::unique_ptr<TIdIOHandler> handler)
{
    // SetIOHandler(nullptr) disposes of the previous handler before ownership moves; the adopted
    // one gets no free notification because the connection frees it itself.
    SetIOHandler(nullptr);
    ioHandler_ = handler.get();
    ownedHandler_ = std::move(handler);
}

void TIdTCPConnection::ReleaseIOHandler()
{
    ioHandler_ = nullptr;
    // While a HandlerUse is alive the handler is parked rather than destroyed, since the waiting
    // operation still holds its raw pointer; the reset then only empties a moved-from pointer.
    if (handlerUses_ > 0)
        retiredHandlers_.push_back(std::move(ownedHandler_));
    ownedHandler_.reset();
}

void TIdTCPConnection::Charge(std::int64_t ReadLimit::*left, std::int64_t count)
{
    // Every limit is checked before any is changed, so a failing charge leaves all counters as
    // they were. Example: inner limit with 10 left, outer with 5, count 7: the inner passes, the
    // outer raises its own text, and neither is reduced.
    for (ReadLimit *limit = readLimit_; limit; limit = limit->outer_) {
        if (count > limit->*left)
            RaiseLimitExceeded(limit->text_);
    }
    for (ReadLimit *limit = readLimit_; limit; limit = limit->outer_)
        limit->*left -= count;
}

void TIdTCPConnection::ChargeDecoded(std::int64_t count)
{
    // With no limit in force decoded bytes are not counted at all.
    if (readLimit_)
        Charge(&ReadLimit::decodedLeft_, count);
}

void TIdTCPConnection::RaiseLimitExceeded(const std::string &text)
{
    DropSocket();
    // Clearing the buffer keeps a later read from returning bytes of the abandoned answer.
    receiveBuffer_.Clear();
    throw EIdLimitExceeded(text);
}

void TIdTCPConnection::Notification(TIdComponent *destroyed)
{
    // Only a borrowed handler is forgotten here; an owned one is this connection's to free.
    if (destroyed == ioHandler_ && !ownedHandler_)
        ioHandler_ = nullptr;
}

void TIdTCPConnection::NotifyDisconnected()
{
    if (OnDisconnected)
        OnDisconnected(this);
}

void TIdTCPConnection::ResetInput()
{
    // OpenConnection calls this before connecting, so bytes and a close flag from an earlier
    // connection do not carry into the new one.
    receiveBuffer_.Clear();
    peerClosed_ = false;
}

void TIdTCPConnection::DetectDisconnect(bool raiseIfClosed, bool ignoreBuffer)
{
    bool closed = false;
    // peerClosed_, set by a zero receive or by DropSocket, counts as closed whatever the socket
    // reports; the drop, report and event happen only while the socket is still open, which
    // DropSocket ends. With no handler at all, closed stays false and nothing is raised.
    if (peerClosed_ || !ioHandler_) {
        if (ioHandler_) {
            if (ioHandler_->SocketIsOpen()) {
                DropSocket();
                ReportStatus(hsDisconnected);
                NotifyDisconnected();
            }
            closed = true;
        }
    } else {
        closed = !ioHandler_->SocketIsOpen();
    }
    // Buffered bytes keep the connection readable: a close is raised only once the buffer is
    // empty, unless ignoreBuffer says the caller needs more than what is buffered.
    if (closed && raiseIfClosed && (receiveBuffer_.Size() == 0 || ignoreBuffer))
        throw EIdConnClosedGracefully("Connection Closed Gracefully.");
}

std::int32_t TIdTCPConnection::CheckReply(std::int32_t code, const TIdReplyCodes &allowedCodes)
{
    if (allowedCodes.empty() || std::find(allowedCodes.begin(), allowedCodes.end(), code) != allowedCodes.end())
        return code;
    // RaiseReplyError is virtual; should an override return, the code is returned as it came.
    RaiseReplyError();
    return code;
}

bool TIdTCPConnection::IsConnected()
{
    // Runs without raising so that a close noticed by the last receive becomes a dropped socket
    // before the answer.
    DetectDisconnect(false, false);
    return ioHandler_ && ioHandler_->SocketIsOpen();
}

void TIdTCPConnection::CloseConnection()
{
    ReportStatus(hsDisconnecting);
    DropSocket();
    // The owned handler goes only after its socket is closed; if an operation is still waiting on
    // it, it is parked rather than freed.
    if (ownedHandler_)
        ReleaseIOHandler();
    NotifyDisconnected();
    ReportStatus(hsDisconnected);
}

void TIdTCPConnection::DropSocket()
{
    if (!ioHandler_)
        return;
    // Set before the close so that the next DetectDisconnect inside a waiting operation treats the
    // connection as closed.
    peerClosed_ = true;
    ioHandler_->SocketClose();
}

std::int32_t TIdTCPConnection::ReadReply(const TIdReplyCodes &allowedCodes)
{
    ReadReplyLines();
    return CheckReply(LastReply.NumericCode(), allowedCodes);
}

void TIdTCPConnection::RaiseReplyError()
{
    throw EIdProtocolReplyError(LastReply.NumericCode(), LastReply.Text.Text());
}

std::int32_t TIdTCPConnection::FillReceiveBuffer(bool raiseIfClosed, std::int32_t timeLimit, bool raiseOnTimeout)
{
    // DefaultTimeLimit becomes ReadTimeout, and a ReadTimeout of 0 becomes NoTimeLimit.
    if (timeLimit == DefaultTimeLimit)
        timeLimit = ReadTimeout == 0 ? NoTimeLimit : ReadTimeout;
    // A close seen earlier may raise here; IsConnected then catches a connection with no handler
    // or no open socket.
    DetectDisconnect(raiseIfClosed, false);
    if (!IsConnected()) {
        if (raiseIfClosed)
            throw EIdNotConnected("Not Connected");
        return 0;
    }
    HandlerUse use(*this);
    // Taken once under HandlerUse: if the window drops the connection during the wait, this
    // pointer still points at a live handler.
    TIdIOHandler *handler = ioHandler_;
    std::int32_t n = 0;
    do {
        if (!handler->SocketWaitReadable(timeLimit)) {
            if (raiseOnTimeout)
                throw EIdReadTimeout("Read Timeout");
            return -1;
        }
        n = ReceiveOnce(*handler);
        DetectDisconnect(raiseIfClosed, false);
    } while (n == 0 && IsConnected());
    return n;
}

std::int32_t TIdTCPConnection::ReceiveOnce(TIdIOHandler &handler)
{
    // A receive into no room would look like a close by the peer. The bytes land straight at
    // the end of ReceiveBuffer: a large message is copied once on its way in, not twice.
    std::int32_t capacity = std::max(RecvBufferSize, 1);
    char *bytes = receiveBuffer_.PrepareAppend(static_cast<std::size_t>(capacity));
    std::int32_t n = handler.SocketReceive(bytes, capacity);
    // Any zero receive is taken as the peer's close, and the caller's DetectDisconnect acts on it.
    peerClosed_ = n == 0;
    // A connection already shut down or aborted closes the socket instead of leaving it open.
    if (handler.CheckSocketResult(n, { os::kSocketShutDown, os::kSocketAborted })) {
        n = 0;
        DropSocket();
        // With bytes still buffered the error is not raised, so the caller can consume them first;
        // the closed socket surfaces later through DetectDisconnect.
        if (receiveBuffer_.Size() == 0)
            ThrowSocketError(handler.LastSocketError());
    }
    if (n > 0) {
        if (ASCIIFilter) {
            // Example: 0xE9 becomes 0x69.
            for (std::int32_t i = 0; i < n; ++i)
                bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) & 0x7F);
        }
        receiveBuffer_.CommitAppend(static_cast<std::size_t>(n));
    }
    return n;
}

std::string TIdTCPConnection::ReadLine(std::string_view terminator, std::int32_t timeLimit, std::int32_t maxLength)
{
    std::string line;
    ReadLineInto(line, terminator, timeLimit, maxLength);
    return line;
}

// The search for the terminator resumes where the previous one of this call stopped, so a long
// line arriving in many receives is searched once. A terminator longer than one byte may straddle
// two receives, so the resumed search backs up by its length less one.
void TIdTCPConnection::ReadLineInto(
    std::string &line, std::string_view terminator, std::int32_t timeLimit, std::int32_t maxLength)
{
    if (maxLength == -1)
        maxLength = MaxLineLength;
    if (terminator.empty())
        terminator = "\n";
    const auto limit = static_cast<std::size_t>(std::max(maxLength, 0));
    std::size_t found = 0; // 1-based position of the terminator; 0: not found yet
    std::size_t scanned = 0;
    for (;;) {
        std::string_view bytes = receiveBuffer_.View();
        if (!bytes.empty() && found == 0 && bytes.size() > scanned) {
            // Example: terminator "\r\n" with 100 bytes scanned and no hit: the next search starts
            // at 99, so a CR at 99 followed by an LF at 100 is still found.
            std::size_t from = scanned >= terminator.size() - 1 ? scanned - (terminator.size() - 1) : 0;
            std::size_t at;
            if (terminator.size() == 1) {
                const void *hit = std::memchr(bytes.data() + from, terminator[0], bytes.size() - from);
                at = hit ? static_cast<std::size_t>(static_cast<const char *>(hit) - bytes.data())
                         : std::string_view::npos;
            } else {
                at = bytes.find(terminator, from);
            }
            if (at != std::string_view::npos)
                found = at + 1;
            scanned = bytes.size();
        }
        // The length counts the bytes before the terminator when one was found, else all scanned
        // bytes; with MaxLineLength 16384, 16385 bytes and no LF are too long before anything more
        // is received.
        bool tooLong = maxLength != 0 && (found > 0 ? found - 1 > limit : scanned > limit);
        if (tooLong) {
            if (MaxLineAction == maException)
                throw EIdReadLnMaxLineLengthExceeded("Max line length exceeded.");
            // maSplit returns the first maxLength bytes as the line; the rest stays buffered and
            // reads as the start of the next line.
            if (readLimit_)
                Charge(&ReadLimit::readLeft_, maxLength);
            line = receiveBuffer_.TakeBytes(maxLength);
            return;
        }
        if (found == 0) {
            // A terminator is still missing, so a closed connection raises even with bytes
            // buffered: the unterminated rest can never complete the line.
            DetectDisconnect(true, true);
            // Only a caller without its own time limit gets a timeout error; an explicit limit
            // that expires makes this return -1, which ends in an empty line.
            if (FillReceiveBuffer(true, timeLimit, timeLimit == DefaultTimeLimit) <= 0) {
                line.clear();
                return;
            }
            continue;
        }
        // The terminator is charged too, since it was read from the connection.
        if (readLimit_)
            Charge(&ReadLimit::readLeft_, static_cast<std::int64_t>(found - 1 + terminator.size()));
        std::size_t lineLength = found - 1;
        // Only the default LF drops a CR in front: "a\r\n" yields "a"; an explicit "\r\n"
        // terminator is cut off whole and nothing more.
        if (terminator == "\n" && lineLength > 0 && bytes[lineLength - 1] == '\r')
            --lineLength;
        line.assign(bytes.data(), lineLength);
        // bytes is still valid here because the buffer has not changed since View().
        receiveBuffer_.DropBytes(static_cast<std::int32_t>(found - 1 + terminator.size()));
        return;
    }
}

std::string TIdTCPConnection::ReadNonBlankLine(std::int32_t attempts) { return NextNonBlankLine(attempts); }

std::string TIdTCPConnection::NextNonBlankLine(std::int32_t &attemptsLeft)
{
    std::string result;
    // Each ReadLine costs one attempt, blank or not; with no attempts left an empty string returns
    // without reading.
    while (result.empty() && attemptsLeft > 0) {
        --attemptsLeft;
        result = ReadLine();
        std::string_view trimmed = TrimView(result);
        // Copies only when trimming removed something.
        if (trimmed.size() != result.size())
            result = std::string(trimmed);
    }
    return result;
}

std::int32_t TIdTCPConnection::SendCommand(std::string_view line, const TIdReplyCodes &allowedCodes)
{
    WriteLine(line);
    return ReadReply(allowedCodes);
}

std::int32_t TIdTCPConnection::SendCommand(std::string_view line, std::int32_t code)
{
    // -1 becomes an empty code list, which CheckReply accepts for any code.
    return code == -1 ? SendCommand(line, TIdReplyCodes {}) : SendCommand(line, TIdReplyCodes { code });
}

void TIdTCPConnection::WriteRaw(const void *block, std::int32_t count)
{
    // Nothing to write returns before the connection is even checked.
    if (count <= 0 || !block)
        return;
    DetectDisconnect(true, true);
    if (!IsConnected())
        throw EIdNotConnected("Not Connected");
    HandlerUse use(*this);
    TIdIOHandler *handler = ioHandler_;
    const char *bytes = static_cast<const char *>(block);
    std::int32_t sent = 0;
    // Commands written ahead of their answers (pipelined) may fill the socket while the server, its
    // own answers unread, reads no more: while the socket takes nothing, what has arrived is received
    // meanwhile, up to MaxReceivedWhileWriting bytes, so that neither side waits for the other.
    bool mayReceive = true;
    do {
        std::int32_t s = mayReceive ? handler->SocketSendNow(bytes + sent, count - sent)
                                    : handler->SocketSend(bytes + sent, count - sent);
        // Only a SocketSendNow that would block takes this branch; once receiving has stopped,
        // SocketSend waits on its own.
        if (mayReceive && s < 0 && handler->LastSocketError() == os::kSocketWouldBlock) {
            bool readable = false;
            // A false from SocketWaitSendable stops receiving; when readable, one receive comes
            // in, and receiving stops once a receive brings nothing or the buffer reaches
            // MaxReceivedWhileWriting.
            if (!handler->SocketWaitSendable(readable))
                mayReceive = false;
            else if (readable)
                mayReceive = ReceiveOnce(*handler) > 0
                    && static_cast<std::size_t>(receiveBuffer_.Size()) < MaxReceivedWhileWriting;
            continue;
        }
        AntiFreezeYield(false, false);
        // A send of 0 bytes is taken as a close by the peer, and DetectDisconnect raises for it.
        peerClosed_ = s == 0;
        DetectDisconnect(true, false);
        // The same for a send, which counts a reset among them.
        if (handler->CheckSocketResult(s, { os::kSocketShutDown, os::kSocketAborted, os::kSocketReset })) {
            DropSocket();
            ThrowSocketError(handler->LastSocketError());
        }
        AddWork(wmWrite, s);
        sent += s;
    } while (sent < count);
}

void TIdTCPConnection::WriteText(std::string_view text)
{
    if (!text.empty())
        WriteRaw(text.data(), static_cast<std::int32_t>(text.size()));
}

void TIdTCPConnection::WriteLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text).append("\r\n");
    // The line may be "PASS" with the password: its copy does not outlive the send.
    os::TWipeOnExit wipe(line);
    WriteText(line);
}

void TIdTCPConnection::ReadReplyLines()
{
    // Blank lines count too: a server that sends nothing but line ends must not hold the reader.
    std::int32_t linesLeft = MaxReplyLines > 0 ? MaxReplyLines : std::numeric_limits<std::int32_t>::max();
    auto nextLine = [&] {
        // linesLeft is shared by every line of the reply, so MaxReplyLines bounds the whole reply,
        // not each line.
        std::string line = NextNonBlankLine(linesLeft);
        if (line.empty())
            RaiseLimitExceeded("The server's reply runs to more than " + std::to_string(MaxReplyLines)
                + " lines; the connection was closed.");
        return line;
    };
    TStringList lines;
    std::string line = nextLine();
    // Example: "250-first" sets prefix "250 "; "250 last" then ends the reply.
    bool continued = line.size() > 3 && line[3] == '-';
    std::string prefix = continued ? line.substr(0, 3) + " " : std::string();
    lines.Add(std::move(line));
    // A multi-line reply ends at the line that repeats the code with a blank, or at a short line.
    while (continued) {
        line = nextLine();
        continued = line.size() >= 4 && !SameText(std::string_view(line).substr(0, 4), prefix);
        lines.Add(std::move(line));
    }
    LastReply.ParseReply(lines);
}

template <class Store>
void TIdTCPConnection::ReadLinesInto(
    Store &&store, std::string_view delimiter, bool undoDotStuffing, std::int32_t &lineCount)
{
    lineCount = 0;
    // FinishWork runs on both the normal and the error path, so a started read progress always
    // ends.
    StartWork(wmRead, 0);
    try {
        std::string line;
        for (;;) {
            ReadLineInto(line);
            // The delimiter is compared before dot removal, so a stuffed ".." line never matches
            // ".".
            if (line == delimiter)
                break;
            if (undoDotStuffing && line.starts_with(".."))
                line.erase(0, 1);
            ++lineCount;
            // store may move from line; ReadLineInto overwrites it on the next pass anyway.
            store(line);
        }
    } catch (...) {
        FinishWork(wmRead);
        throw;
    }
    FinishWork(wmRead);
}

void TIdTCPConnection::ReadLinesUntil(
    TStringList &target, std::string_view delimiter, bool undoDotStuffing, std::int32_t &lineCount)
{
    ReadLinesInto([&target](std::string &line) { target.Add(std::move(line)); }, delimiter, undoDotStuffing, lineCount);
}

void TIdTCPConnection::ReadLinesUntil(TStringList &target, std::string_view delimiter, bool undoDotStuffing)
{
    std::int32_t lineCount;
    ReadLinesUntil(target, delimiter, undoDotStuffing, lineCount);
}

void TIdTCPConnection::ReadLinesUntil(
    TStream &target, std::string_view delimiter, bool undoDotStuffing, std::int32_t &lineCount)
{
    ReadLinesInto(
        [&target](std::string &line) {
            // A line that arrived with LF alone is stored with CR LF too.
            line.append("\r\n");
            target.WriteString(line);
        },
        delimiter, undoDotStuffing, lineCount);
}

void TIdTCPConnection::ReadLinesUntil(TStream &target, std::string_view delimiter, bool undoDotStuffing)
{
    std::int32_t lineCount;
    ReadLinesUntil(target, delimiter, undoDotStuffing, lineCount);
}

void TIdTCPConnection::ReadLinesUntil(
    std::nullptr_t, std::string_view delimiter, bool undoDotStuffing, std::int32_t &lineCount)
{
    ReadLinesInto([](std::string &) {}, delimiter, undoDotStuffing, lineCount);
}

void TIdTCPConnection::ReadExact(void *block, std::int32_t count)
{
    if (count <= 0 || !block)
        return;
    // Receives until count bytes are buffered; each pass raises on a timeout or a close, since a
    // partial block is never returned.
    while (receiveBuffer_.Size() < count) {
        FillReceiveBuffer(true, DefaultTimeLimit, true);
        DetectDisconnect(true, true);
    }
    if (readLimit_)
        Charge(&ReadLimit::readLeft_, count);
    // The charge comes before the copy, so a limit that is exceeded leaves block untouched.
    std::memcpy(block, receiveBuffer_.Memory(), static_cast<std::size_t>(count));
    receiveBuffer_.DropBytes(count);
}
