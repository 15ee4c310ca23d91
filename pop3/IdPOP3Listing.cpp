#include "pop3/IdPOP3Listing.h"

#include "common/IdException.h"
#include "message/IdMessage.h"
#include "pop3/IdPOP3.h"
#include "pop3/IdPOP3HeaderCache.h"
#include "pop3/POP3Answer.h"

#include <algorithm>
#include <optional>

namespace
{

constexpr std::int32_t kOK = 1;

void AddHeaderLines(TIdMessage &message, const std::string &header)
{
    for (std::size_t start = 0; start < header.size();) {
        std::size_t end = header.find('\n', start);
        if (end == std::string::npos)
            end = header.size();
        message.RawHeaders.Add(header.substr(start, end - start));
        start = end + 1;
    }
}

std::string JoinedLines(const TStringList &lines)
{
    std::string joined;
    for (int k = 0; k < lines.Count(); ++k) {
        if (k > 0)
            joined += '\n';
        joined += lines[k];
    }
    return joined;
}

// Runs read, which reads one reply. A refusal is one whole line: the replies behind it are still in
// step. Any other error leaves them without a known start, which outOfStep records.
template <class Read> void ReadInStep(bool &outOfStep, Read read)
{
    try {
        read();
    } catch (const EIdProtocolReplyError &) {
        throw;
    } catch (...) {
        outOfStep = true;
        throw;
    }
}

} // namespace

TIdPOP3Listing::TIdPOP3Listing(TIdPOP3 &client, std::int32_t rowLimit, TIdPOP3HeaderCache *cache)
    : client_(client)
    , cache_(cache)
{
    if (cache_)
        cache_->LimitHeaders(client_.MaxHeaderSize, client_.MaxLineLength);
    rowLimit = std::max(0, rowLimit);
    std::optional<TIdPOP3Capabilities> known;
    if (client_.CapabilitiesAsked())
        known = client_.Capabilities();
    else if (cache_)
        known = cache_->Capabilities();
    const bool countFromList = cache_ && known;
    if (!countFromList) {
        // CAPA first: where the server takes pipelined commands, STAT, LIST and UIDL then share one
        // round trip, where asking STAT first would cost one of its own.
        if (!known)
            known = AskCapabilities();
        UseCapabilities(*known);
    } else if (client_.CapabilitiesAsked()) {
        // Until CAPA is asked, nothing is sent ahead of its turn.
        UseCapabilities(*known);
    }
    try {
        AskLists(*known, rowLimit, countFromList);
    } catch (const EIdLimitExceeded &) {
        // A mailbox grown far past what a list holds since the cache was written: the next list
        // must not take the same way, which would end the same.
        if (countFromList)
            cache_->Forget();
        throw;
    }
    if (count_ < 1)
        return;
    rows_ = std::max(0, std::min(count_, rowLimit));
    if (sizes_.size() > static_cast<std::size_t>(rows_))
        sizes_.resize(static_cast<std::size_t>(rows_));
    if (ids_.Count() > rows_)
        ids_.Delete(rows_, ids_.Count() - rows_);
    cached_.assign(static_cast<std::size_t>(rows_), false);
    for (int k = 0; k < ids_.Count(); ++k)
        cached_[static_cast<std::size_t>(k)] = !ids_[k].empty() && cache_->Has(std::string(ids_[k]));
}

void TIdPOP3Listing::AskLists(const TIdPOP3Capabilities &known, std::int32_t rowLimit, bool countFromList)
{
    // Unique ids serve the cache alone. UIDL is optional (RFC 1939), so it is asked only of a server
    // that announces it.
    const bool askIds = cache_ && known.UIDL;
    // The commands in one round trip where the server takes pipelined commands. Should an answer
    // fail in a way that leaves it unframed, the next could not be found: the connection is closed.
    const bool together = known.Pipelining && (askIds || !countFromList);
    if (together) {
        client_.CheckInStep();
        client_.WriteText(std::string(countFromList ? "" : "STAT\r\n") + "LIST\r\n" + (askIds ? "UIDL\r\n" : ""));
    }
    if (!countFromList) {
        try {
            count_ = client_.MessageCount(together);
        } catch (...) {
            // A refused or unreadable count is one whole line: the answers behind it are still in
            // step, and once they are read the connection can serve the next command.
            if (together)
                SkipLists(askIds);
            throw;
        }
    }
    std::int32_t listed = -1;
    try {
        // Without a count, the answers are bounded by the most messages listed, as by the count
        // otherwise. An empty mailbox asks nothing more, unless it was asked already.
        const std::int32_t most = countFromList ? rowLimit : count_;
        if (count_ < 1 && !countFromList && !together)
            return;
        if (!client_.ListSizes(most, rowLimit, sizes_, together, &listed))
            sizes_.clear();
        if (askIds) {
            // Kept back to back: a string each would take three times the memory in a large mailbox.
            std::vector<std::string> ids;
            if (client_.UniqueIds(most, rowLimit, ids, together))
                for (const std::string &id : ids)
                    ids_.Add(id);
        }
    } catch (...) {
        if (together)
            client_.DropSocket();
        throw;
    }
    if (countFromList)
        count_ = listed >= 0 ? listed : client_.MessageCount();
    // Where every header comes from the cache, these were the last answers of the list.
    client_.CheckInStep();
}

void TIdPOP3Listing::SkipLists(bool idsAsked)
{
    try {
        std::vector<std::int32_t> sizes;
        client_.ListSizes(0, 0, sizes, true);
        if (idsAsked) {
            std::vector<std::string> ids;
            client_.UniqueIds(0, 0, ids, true);
        }
    } catch (...) {
        client_.DropSocket();
    }
}

void TIdPOP3Listing::UseCapabilities(const TIdPOP3Capabilities &capabilities)
{
    pipelining_ = capabilities.Pipelining;
    if (cache_)
        cache_->SetCapabilities(capabilities);
}

TIdPOP3Listing::~TIdPOP3Listing()
{
    if (sent_.empty())
        return;
    if (!outOfStep_) {
        try {
            Drain();
            return;
        } catch (...) {
        }
    }
    client_.DropSocket();
}

bool TIdPOP3Listing::SizeKnown(std::int32_t n) const
{
    return static_cast<std::size_t>(n) <= sizes_.size() && sizes_[static_cast<std::size_t>(n - 1)] >= 0;
}

const TIdPOP3Capabilities &TIdPOP3Listing::AskCapabilities()
{
    // CAPA's answer is a few short lines: its wait is the link's round trip.
    const auto asked = std::chrono::steady_clock::now();
    const TIdPOP3Capabilities &capabilities = client_.Capabilities();
    roundTrip_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    return capabilities;
}

std::size_t TIdPOP3Listing::Window() const
{
    if (!pipelining_)
        return 1;
    // "TOP n 0" and its line end; a "LIST n" is shorter.
    const std::size_t commandBytes = 9 + std::to_string(nextToSend_).size();
    const std::size_t most = std::max(MinPipelineWindow, MaxCommandBytesAhead / commandBytes);
    if (roundTrip_ < 0)
        return MinPipelineWindow;
    const double replyBytes = replies_ == 0 ? GuessedReplyBytes : double(replyBytes_) / double(replies_);
    const double forRoundTrip = LinkBytesPerSecond * roundTrip_ / replyBytes;
    return std::clamp(static_cast<std::size_t>(std::min(forRoundTrip, double(most))), MinPipelineWindow, most);
}

void TIdPOP3Listing::Measure(const TIdMessage &message)
{
    if (firstTopOnItsWay_) {
        firstTopOnItsWay_ = false;
        const double roundTrip
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - firstTopSent_).count();
        roundTrip_ = std::max(roundTrip_, roundTrip);
    }
    // The status line, each line with its CR LF, and the end line.
    std::uint64_t bytes = 5 + 3;
    for (std::string_view line : message.RawHeaders)
        bytes += line.size() + 2;
    ++replies_;
    replyBytes_ += bytes;
}

void TIdPOP3Listing::Fill(bool mayAskCapabilities)
{
    const bool idle = sent_.empty();
    std::size_t window = Window();
    std::string batch;
    bool topInBatch = false;
    while (sent_.size() < window && nextToSend_ <= rows_) {
        const std::int32_t n = nextToSend_;
        if (!topSent_ && !cached_[static_cast<std::size_t>(n - 1)]) {
            // CAPA goes out with nothing else on the way, and only at the turn of the message whose
            // TOP needs it, so that an error it meets ends the list at that message.
            if (!client_.CapabilitiesAsked()) {
                if (!mayAskCapabilities || !sent_.empty())
                    break;
                UseCapabilities(AskCapabilities());
                window = Window();
                continue;
            }
            topSent_ = true;
            topInBatch = true;
            batch += "TOP " + std::to_string(n) + " 0\r\n";
            sent_.push_back({ TCommand::Top, n });
            continue;
        }
        topSent_ = false;
        ++nextToSend_;
        if (!SizeKnown(n)) {
            batch += "LIST " + std::to_string(n) + "\r\n";
            sent_.push_back({ TCommand::List, n });
        }
    }
    // One write for all: each command alone would cost a send, and a packet, of its own. With no
    // answer outstanding, none may be waiting either.
    if (!batch.empty()) {
        if (idle)
            client_.CheckInStep();
        client_.WriteText(batch);
        if (topInBatch && replies_ == 0 && !firstTopOnItsWay_) {
            firstTopOnItsWay_ = true;
            firstTopSent_ = std::chrono::steady_clock::now();
        }
    }
}

// While the window shows a row, the commands for the next ones are already on their way, and the
// next batch goes once a quarter of them have been answered. Without pipelining nothing goes before
// its turn: a row that fails leaves no command sent after it.
void TIdPOP3Listing::SendAhead()
{
    if (pipelining_ && sent_.size() <= Window() / 4 * 3)
        Fill(false);
}

void TIdPOP3Listing::ExpectNext(TCommand command, std::int32_t n)
{
    if (sent_.empty() || sent_.front().command != command || sent_.front().n != n) {
        outOfStep_ = true;
        throw EIdException("The messages of the list were asked for out of order.");
    }
    sent_.pop_front();
}

void TIdPOP3Listing::ReadHeader(std::int32_t n, TIdMessage &message)
{
    const bool known = n >= 1 && n <= rows_;
    // Empty when there is none.
    const std::string id = known && n <= ids_.Count() ? std::string(ids_[n - 1]) : std::string();
    if (known && cached_[static_cast<std::size_t>(n - 1)]) {
        std::string header;
        if (cache_->Reuse(id, header)) {
            // The same header processing as for the lines of a fresh TOP, so the row is the same.
            AddHeaderLines(message, header);
            message.ApplyHeaders();
            SendAhead();
            return;
        }
        FetchInstead(n);
    }
    // With commands on their way, this one is the first of them: a batch goes only at the quarter.
    if (sent_.empty())
        Fill(true);
    ExpectNext(TCommand::Top, n);
    ReadInStep(outOfStep_, [&] {
        client_.ReadReply({ kOK });
        client_.ReadHeaderAnswer(message);
    });
    Measure(message);
    if (cache_ && !id.empty())
        cache_->Keep(id, JoinedLines(message.RawHeaders));
    SendAhead();
}

std::int32_t TIdPOP3Listing::ReadSize(std::int32_t n)
{
    if (SizeKnown(n)) {
        SendAhead();
        CheckLastAnswer(n);
        return sizes_[static_cast<std::size_t>(n - 1)];
    }
    if (sent_.empty())
        Fill(false);
    ExpectNext(TCommand::List, n);
    ReadInStep(outOfStep_, [&] { client_.ReadReply({ kOK }); });
    const std::int32_t size = client_.ReadListedSize(n);
    SendAhead();
    CheckLastAnswer(n);
    return size;
}

// After the last row's answers nothing more is asked, so no later command would find an answer too
// many; the list, and the cache that keeps it, must not stand on answers one place off.
void TIdPOP3Listing::CheckLastAnswer(std::int32_t n)
{
    if (n == rows_ && sent_.empty())
        client_.CheckInStep();
}

void TIdPOP3Listing::Drain()
{
    while (!sent_.empty()) {
        const TSent next = sent_.front();
        sent_.pop_front();
        if (client_.ReadReply({}) == kOK && next.command == TCommand::Top) {
            const TIdPOP3::ReadLimit limit = client_.HeaderLimit();
            TPOP3Answer(client_).Skip();
        }
    }
}

void TIdPOP3Listing::FetchInstead(std::int32_t n)
{
    try {
        Drain();
    } catch (...) {
        outOfStep_ = true;
        throw;
    }
    cached_[static_cast<std::size_t>(n - 1)] = false;
    nextToSend_ = n;
    topSent_ = false;
}
