// The number of messages in the mailbox, and the headers and sizes of messages 1, 2, ... in order,
// for a list of it: the same count as "STAT", and the same header lines and sizes as "TOP n 0" and
// "LIST n" for each message one after the other, with as few round trips as the server allows.
//
// Sizes come from one "LIST" and unique ids from one "UIDL" (where the server announces it in its
// answer to "CAPA") where the server answers them; what they do not give reliably is asked per
// message, as before. Headers come from the header cache by unique id, or from "TOP n 0". Where the
// server announces PIPELINING (RFC 2449), the per-message commands go out ahead in batches, as
// many as the link needs to stay busy (see MinPipelineWindow); each reply is still read in order and
// handed out as soon as it is complete. Without it, each command is answered before the next is
// sent.
//
// With a header cache, the capabilities are known before anything is asked: those CAPA gave on
// this connection, else those the cache remembers from the last list. The count then comes from
// the LIST answer (STAT is asked only when that answer cannot give it), LIST and UIDL go out
// together where PIPELINING is known, and CAPA is asked only before the first TOP, whose window its
// answer decides. A list whose headers all come from the cache is a login, LIST and UIDL. Without
// them a list begins with CAPA; then STAT, LIST and UIDL go out together where PIPELINING is
// announced, and one after the other otherwise (LIST and UIDL only for a mailbox that holds mail).
#pragma once

#include "common/StringList.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class TIdMessage;
class TIdPOP3;
class TIdPOP3HeaderCache;
struct TIdPOP3Capabilities;

class TIdPOP3Listing
{
public:
    // Where the server announces PIPELINING, the commands go out ahead of their replies in batches,
    // one send each: a new batch when a quarter of those on their way have been answered, so that
    // the server always has the other three quarters to answer while the batch travels. How many
    // may be on their way (the window) follows the link: enough for the replies to cover one round
    // trip (CAPA's, or the first TOP's when longer) at up to LinkBytesPerSecond, with their size as
    // measured so far (GuessedReplyBytes before the first).
    //
    // Never fewer than MinPipelineWindow, which keeps a short link busy before anything is measured.
    static constexpr std::size_t MinPipelineWindow = 256;
    // Never more command bytes than MaxCommandBytesAhead: a server reads no more commands while its
    // replies wait for us, so what is sent before we read should fit in the socket buffers between
    // us (our send buffer and its receive buffer start at 16 and 128 KiB on Linux). A write that
    // finds them full receives meanwhile (TIdTCPConnection::WriteRaw), so a server with smaller
    // buffers is slower, never stuck. Some 5,000 TOP commands: at 50 ms of round trip, a server
    // answering 40,000 headers a second still has work when the next batch arrives.
    static constexpr std::size_t MaxCommandBytesAhead = std::size_t(64) << 10;
    static constexpr double LinkBytesPerSecond = 100e6;
    static constexpr double GuessedReplyBytes = 1024;

    // Finds the number of messages and, when there are any, asks for the sizes and, with a cache,
    // the unique ids of the first rowLimit of them. Errors are those of MessageCount, Capabilities,
    // ListSizes and UniqueIds. The cache, when given, must be loaded and outlive the listing; it is
    // told the capabilities CAPA gives.
    TIdPOP3Listing(TIdPOP3 &client, std::int32_t rowLimit, TIdPOP3HeaderCache *cache);
    // Replies still on their way are read and dropped, so that the next command reads its own; when
    // that fails, or the connection can no longer be read in step, the connection is closed.
    ~TIdPOP3Listing();
    TIdPOP3Listing(const TIdPOP3Listing &) = delete;
    TIdPOP3Listing &operator=(const TIdPOP3Listing &) = delete;

    // The number of messages in the mailbox, as STAT gives it.
    std::int32_t Count() const { return count_; }
    // The header of message n (the next one in order, at most rowLimit) into message, which is not
    // cleared first. Errors are those of FetchHeader, and of Capabilities before the first TOP.
    void ReadHeader(std::int32_t n, TIdMessage &message);
    // The size of message n (after its header), or -1, as MessageSize gives it. After the last
    // row's, the connection must be in step (TIdPOP3::CheckInStep), as before every command sent
    // while no answer is outstanding: a server that answered more than was asked ends the list with
    // EIdPOP3OutOfStep, before its rows could be kept.
    std::int32_t ReadSize(std::int32_t n);

private:
    enum class TCommand { Top, List };
    struct TSent {
        TCommand command;
        std::int32_t n;
    };

    // LIST, and UIDL where the cache can use the ids and the server has them; the count from the
    // LIST answer when countFromList and it gives one, else from STAT, asked first. Where the server
    // pipelines, the commands go out together.
    void AskLists(const TIdPOP3Capabilities &known, std::int32_t rowLimit, bool countFromList);
    // Reads and drops the answers to a LIST, and UIDL when idsAsked, sent together with a STAT
    // whose answer failed; the connection is closed when they cannot be read.
    void SkipLists(bool idsAsked);
    // The window for the TOPs, from what CAPA gave; the cache keeps it for the next list.
    void UseCapabilities(const TIdPOP3Capabilities &capabilities);
    bool SizeKnown(std::int32_t n) const;
    // Sends the next commands until the window is full. CAPA goes first when a TOP is due and it
    // was not asked yet; with mayAskCapabilities false (sending ahead), sending stops there instead.
    void Fill(bool mayAskCapabilities);
    // Fill, when pipelining and a quarter of the window has been answered.
    void SendAhead();
    // CAPA, timed: the round trip where nothing else was asked yet.
    const TIdPOP3Capabilities &AskCapabilities();
    // The window for the next batch, from the round trip and the replies' size measured so far.
    std::size_t Window() const;
    // Notes the bytes of a TOP reply just read, and the round trip when it was the first.
    void Measure(const TIdMessage &message);
    // Takes the reply of the oldest command sent, which must be this one.
    void ExpectNext(TCommand command, std::int32_t n);
    // With message n the last row, checks that no answer waits beyond the ones asked for.
    void CheckLastAnswer(std::int32_t n);
    // Reads the replies still on their way and drops them.
    void Drain();
    // The cache could not give the header of message n after all: its TOP is sent, and the commands
    // already sent after it go again after it.
    void FetchInstead(std::int32_t n);

    TIdPOP3 &client_;
    TIdPOP3HeaderCache *cache_;
    std::int32_t count_ = 0;
    std::int32_t rows_ = 0;
    // Whether commands go out ahead of their replies (the server announced PIPELINING).
    bool pipelining_ = false;
    // When the first TOP went out, and the link's round trip in seconds (negative until measured).
    std::chrono::steady_clock::time_point firstTopSent_;
    bool firstTopOnItsWay_ = false;
    double roundTrip_ = -1;
    // The TOP replies read so far and their bytes.
    std::uint64_t replies_ = 0;
    std::uint64_t replyBytes_ = 0;
    std::vector<std::int32_t> sizes_;
    // The unique id of message k + 1 as line k, empty where there is none to trust.
    TStringList ids_;
    // Whether the header of message k + 1 comes from the cache (no TOP is sent for it).
    std::vector<bool> cached_;
    // Message whose commands Fill sends next, and whether its TOP already went.
    std::int32_t nextToSend_ = 1;
    bool topSent_ = false;
    std::deque<TSent> sent_;
    // An error left the replies still on their way without a known start: they cannot be read.
    bool outOfStep_ = false;
};
