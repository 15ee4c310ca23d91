#include "message/PartReader.h"

#include "coders/IdCoderUUE.h"
#include "coders/IdCoderXXE.h"
#include "coders/ParameterValue.h"
#include "coders/TransferDecoders.h"
#include "common/IdException.h"
#include "common/IdGlobal.h"
#include "common/Streams.h"
#include "message/IdMessage.h"
#include "message/LineSource.h"
#include "message/MessageReader.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <utility>

const char *DamageText(TPartDamage damage)
{
    switch (damage) {
    case TPartDamage::HeaderCut:
        return "the message ends inside the part's header";
    case TPartDamage::UnevenBase64:
        return "a base64 line is cut short";
    case TPartDamage::UnknownBlockScheme:
        return "the uuencoded block names no known encoding";
    }
    return "";
}

bool IsBoundaryLine(std::string_view line, std::string_view boundary, bool closing)
{
    const std::size_t size = 2 + boundary.size() + (closing ? 2 : 0);
    return !boundary.empty() && line.size() == size && line.substr(0, 2) == "--"
        && SameText(line.substr(2, boundary.size()), boundary) && (!closing || line.substr(size - 2) == "--");
}

namespace
{

// Whether a transfer encoding is one the whole body can be decoded from.
bool IsWholeBodyEncoding(std::string_view contentTransferEncoding)
{
    return SameText(contentTransferEncoding, "base64") || SameText(contentTransferEncoding, "quoted-printable");
}

// Whether a quoted-printable line ends in a soft line break ("=" before the line end, blanks
// after it allowed): its line end is no part of the text.
bool EndsInSoftBreak(std::string_view line)
{
    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r' || line[end - 1] == '\n'))
        --end;
    return end > 0 && line[end - 1] == '=';
}

bool IsBase64Character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Where decoded bytes go: charged to the lines before they are handed on, since a few bytes of UUE
// can announce many more and what the reading makes is bounded as well as what it reads.
class TPartContent final : public TStream
{
public:
    TPartContent(TLineSource &lines, TPartEvents &events)
        : lines_(lines)
        , events_(events)
    {
    }
    std::int64_t Read(void *, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t, TSeekOrigin) override { return -1; }
    std::int64_t Write(const void *buffer, std::int64_t count) override
    {
        lines_.ChargeHeld(count);
        events_.PartBytes(std::string_view(static_cast<const char *>(buffer), static_cast<std::size_t>(count)));
        return count;
    }

private:
    TLineSource &lines_;
    TPartEvents &events_;
};

// Passes a part's lines on, copied or decoded, holding back the CR LF that ends a line until more of
// the part follows: the line end before a boundary line belongs to the boundary, not to the part.
class TLineEndHeldBack final : public TStream
{
public:
    explicit TLineEndHeldBack(TStream &destination)
        : destination_(destination)
    {
    }
    std::int64_t Read(void *, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t, TSeekOrigin) override { return -1; }
    std::int64_t Write(const void *buffer, std::int64_t count) override
    {
        std::string_view bytes(static_cast<const char *>(buffer), static_cast<std::size_t>(count));
        if (bytes.empty())
            return 0;
        Release();
        if (mayHold_ && bytes.ends_with("\r\n")) {
            bytes.remove_suffix(2);
            held_ = true;
        }
        destination_.WriteString(bytes);
        return count;
    }
    // Whether the next line's end may be held back: not when it is a soft line break, whose bytes
    // before it are the text's own.
    void NextLine(bool mayHold) { mayHold_ = mayHold; }
    // Writes the line end held back: more of the part follows, or the message's end cut it off.
    void Release()
    {
        if (held_) {
            held_ = false;
            destination_.WriteString("\r\n");
        }
    }

private:
    TStream &destination_;
    bool mayHold_ = false;
    bool held_ = false;
};

// A part about to be read: where it was recognised, and what it takes from there.
struct TNextPart {
    enum Kind { None, Mime, Block } kind = None;
    // Mime: the boundary whose lines delimit it, and whether the message's own header describes it.
    std::string boundary;
    bool wholeBody = false;
    // A line read already that belongs to the part: a whole body's first, or a boundary line that
    // ended a header early.
    std::optional<std::string> pending;
    // Block: the name its "begin" line gives.
    std::string blockName;
};

class TPartReader
{
public:
    TPartReader(TLineSource &lines, TIdMessage &message, TPartPolicy policy, TPartEvents &events)
        : lines_(lines)
        , message_(message)
        , lenient_(policy == TPartPolicy::Lenient)
        , events_(events)
        , content_(lines, events)
    {
    }

    void Read();

private:
    TNextPart Recognize(const std::string &line) const;
    TNextPart NewMimePart() const
    {
        TNextPart part;
        part.kind = TNextPart::Mime;
        part.boundary = message_.BoundaryStack.CurrentBoundary();
        part.wholeBody = IsWholeBodyEncoding(message_.ContentTransferEncoding);
        return part;
    }
    TNextPart ReadMime(TNextPart &part);
    TNextPart ReadBlock(const TNextPart &part);
    // Reads the part's header into start; false when the message ended inside it.
    bool ReadHeader(TNextPart &part, TPartStart &start);
    // A lenient reading's boundary of a content type, else the design's.
    std::string BoundaryOf(std::string_view contentType) const;
    // Whether line opens or closes a multipart enclosing the one whose boundary is boundary; the
    // boundaries inside it are closed then, as a multipart that never closes ends at its parent's.
    bool EndsAtParent(std::string_view line, std::string_view boundary, bool &closing, std::string &parent) const;
    bool TakeLine(TNextPart &part, std::string &line)
    {
        if (!part.pending)
            return lines_.NextLine(line);
        line = std::move(*part.pending);
        part.pending.reset();
        return true;
    }

    TLineSource &lines_;
    TIdMessage &message_;
    const bool lenient_;
    TPartEvents &events_;
    TPartContent content_;
    bool ended_ = false;
    int parts_ = 0;
    // The boundaries of the multipart/digest bodies among the open ones, whose parts are messages
    // unless they say otherwise.
    std::set<std::string> digests_;
};

void TPartReader::Read()
{
    if (lenient_ && StartsText("multipart/", TrimLeft(message_.ContentType))) {
        // The message's own boundary as widespread mail gives it: folded, quoted with blanks, RFC 2231.
        const std::string boundary = BoundaryOf(message_.ContentType);
        if (!boundary.empty() && !SameText(boundary, message_.BoundaryStack.CurrentBoundary())) {
            message_.BoundaryStack.ClearBoundaries();
            message_.BoundaryStack.PushBoundary(boundary);
        }
        if (StartsText("multipart/digest", TrimLeft(message_.ContentType)) && message_.BoundaryStack.Count() > 0)
            digests_.insert(UpperCase(message_.BoundaryStack.CurrentBoundary()));
    }
    std::string line;
    while (!ended_ && lines_.NextLine(line)) {
        TNextPart part = Recognize(line);
        if (part.kind == TNextPart::None) {
            // A multipart nested in another can close right after one nested in it, whose part ended
            // at its own closing line: the enclosing boundary applies again from here, or every later
            // part would be read as text of the message. Leniently the message's own multipart closes
            // so too, and its closing line is no text of the message, as it is when its last part
            // ends at it.
            TIdMIMEBoundary &boundaries = message_.BoundaryStack;
            if (boundaries.Count() > (lenient_ ? 0 : 1) && IsBoundaryLine(line, boundaries.CurrentBoundary(), true)) {
                boundaries.PopBoundary();
                continue;
            }
            events_.BodyLine(line);
            continue;
        }
        while (part.kind != TNextPart::None) {
            if (parts_ >= MaxMessageParts)
                lines_.RaiseLimitExceeded("The message has more than " + std::to_string(MaxMessageParts)
                    + " parts; the rest of it was not read.");
            ++parts_;
            lines_.ChargeHeld(StoredPartCost);
            part = part.kind == TNextPart::Block ? ReadBlock(part) : ReadMime(part);
        }
    }
}

TNextPart TPartReader::Recognize(const std::string &line) const
{
    // "begin " (any case), a mode of three characters that reads as a number above 0, a space, then
    // the file name to the end of the line.
    if (line.size() >= 10 && StartsText("begin ", line) && line[9] == ' '
        && StrToIntDef(std::string_view(line).substr(6, 3), 0) > 0) {
        TNextPart part;
        part.kind = TNextPart::Block;
        part.blockName = line.substr(10);
        return part;
    }
    if (IsBoundaryLine(line, message_.BoundaryStack.CurrentBoundary(), false))
        return NewMimePart();
    if (IsWholeBodyEncoding(message_.ContentTransferEncoding)) {
        TNextPart part = NewMimePart();
        part.pending = line;
        return part;
    }
    return {};
}

std::string TPartReader::BoundaryOf(std::string_view contentType) const
{
    if (lenient_) {
        std::optional<std::string> boundary = ParameterValueUtf8(contentType, "boundary");
        if (boundary && !TrimView(*boundary).empty())
            return std::string(TrimView(*boundary));
    }
    return TIdMIMEBoundary::ExtractBoundary(contentType);
}

bool TPartReader::EndsAtParent(
    std::string_view line, std::string_view boundary, bool &closing, std::string &parent) const
{
    if (!lenient_ || !line.starts_with("--"))
        return false;
    // The stack holds nothing but boundaries; the one of this part is on top.
    TIdMIMEBoundary copy = message_.BoundaryStack;
    while (copy.Count() > 0 && !SameText(copy.CurrentBoundary(), boundary))
        copy.PopBoundary();
    copy.PopBoundary();
    for (; copy.Count() > 0; copy.PopBoundary()) {
        for (const bool close : { false, true }) {
            if (IsBoundaryLine(line, copy.CurrentBoundary(), close)) {
                closing = close;
                parent = copy.CurrentBoundary();
                return true;
            }
        }
    }
    return false;
}

bool TPartReader::ReadHeader(TNextPart &part, TPartStart &start)
{
    // Strictly only the first ": " becomes "=": "Content-Type:text/plain" stays as it is and is never
    // found. Leniently the first ":" does, with the blanks around the name and after it dropped.
    auto toEntry = [this](std::string text) {
        if (!lenient_) {
            std::size_t colon = text.find(": ");
            if (colon != std::string::npos)
                text.replace(colon, 2, "=");
            return text;
        }
        const std::size_t colon = text.find(':');
        if (colon == std::string::npos)
            return text;
        std::string entry(TrimView(std::string_view(text).substr(0, colon)));
        entry += '=';
        entry += TrimLeft(std::string_view(text).substr(colon + 1));
        return entry;
    };
    // The last field is collected here and listed once its continuation lines have come.
    std::optional<std::string> field;
    std::string line;
    bool closing = false;
    std::string parent;
    for (;;) {
        const bool more = TakeLine(part, line);
        // Leniently a header ends also at a line of blanks, and at a boundary line, which leaves the
        // part without a body: the line is the body's first, and ends it.
        const bool boundaryLine = lenient_ && more
            && (IsBoundaryLine(line, part.boundary, false) || IsBoundaryLine(line, part.boundary, true)
                || EndsAtParent(line, part.boundary, closing, parent));
        if (!more || line.empty() || (lenient_ && TrimView(line).empty()) || boundaryLine) {
            if (field)
                start.Fields.Add(*field);
            if (boundaryLine)
                part.pending = std::move(line);
            return more;
        }
        if ((line[0] == '\t' || line[0] == ' ') && field) {
            *field += ' ';
            if (lenient_)
                *field += TrimLeft(std::string_view(line));
            else
                field->append(line, 1);
            continue;
        }
        if (field)
            start.Fields.Add(*field);
        field = toEntry(line[0] == '\t' || line[0] == ' ' ? line.substr(1) : line);
    }
}

TNextPart TPartReader::ReadMime(TNextPart &part)
{
    TPartStart start;
    start.WholeBody = part.wholeBody;
    std::string boundaryText = part.boundary;
    if (!part.wholeBody) {
        if (!ReadHeader(part, start)) {
            // The message ended inside the header: a part without a body, and the message's end.
            events_.PartDamaged(TPartDamage::HeaderCut);
            events_.PartBegins(start);
            events_.PartEnds();
            ended_ = true;
            return {};
        }
        std::string contentType = start.Fields.Values("Content-Type");
        if (lenient_ && TrimView(contentType).empty() && digests_.contains(UpperCase(part.boundary))) {
            // A digest is a list of messages: a part that names no type is one.
            start.Fields.Add("Content-Type=message/rfc822");
            contentType = "message/rfc822";
        }
        const std::string boundary = BoundaryOf(contentType);
        // Only a multipart has parts: a boundary parameter on any other type delimits nothing, and
        // taking it would make the rest of the message this part's content.
        if (!boundary.empty() && StartsText("multipart/", TrimLeft(contentType))) {
            // A nested multipart: its boundary delimits the parts that follow until its closing line.
            message_.BoundaryStack.PushBoundary(boundary);
            boundaryText = boundary;
            if (lenient_ && StartsText("multipart/digest", TrimLeft(contentType)))
                digests_.insert(UpperCase(boundary));
        }
    }
    events_.PartBegins(start);

    const std::string transfer
        = part.wholeBody ? message_.ContentTransferEncoding : start.Fields.Values("Content-Transfer-Encoding");
    TTransferDecoder transferDecoder
        = NewTransferDecoder(transfer, lenient_ ? TCodecPolicy::Lenient : TCodecPolicy::Strict);
    TIdDecoder *const decoder = transferDecoder.Decoder.get();
    const bool base64 = transferDecoder.Kind == TTransferKind::Base64;

    // Both reused from line to line, so a long part allocates nothing per line.
    std::string line;
    std::string buffer;
    // The line end before a boundary line belongs to the boundary, not to the part: a line's end is
    // written only when another line of the part follows. A part the message's end cuts off keeps
    // it, as the message's own last line end.
    TLineEndHeldBack held(content_);
    // A damaged base64 part's data has ended: what follows (a list's footer) is no data of it.
    bool skipRest = false;
    bool padded = false;
    for (;;) {
        if (!TakeLine(part, line)) {
            held.Release();
            events_.PartEnds();
            ended_ = true;
            return {};
        }
        if (IsBoundaryLine(line, boundaryText, false)) {
            events_.PartEnds();
            return NewMimePart();
        }
        if (IsBoundaryLine(line, boundaryText, true)) {
            events_.PartEnds();
            message_.BoundaryStack.PopBoundary();
            return {};
        }
        bool closing = false;
        std::string parent;
        if (EndsAtParent(line, boundaryText, closing, parent)) {
            events_.PartEnds();
            while (message_.BoundaryStack.Count() > 0 && !SameText(message_.BoundaryStack.CurrentBoundary(), parent))
                message_.BoundaryStack.PopBoundary();
            if (closing) {
                message_.BoundaryStack.PopBoundary();
                return {};
            }
            return NewMimePart();
        }
        if (skipRest)
            continue;
        if (base64) {
            if (line.empty())
                continue;
            if (line.size() % 4 == 0) {
                padded = line.ends_with('=');
                decoder->DecodeInto(line, content_);
                continue;
            }
            events_.PartDamaged(TPartDamage::UnevenBase64);
            // Read on leniently: a last line without its padding still holds data; a line of other
            // characters, or one after the data ended with its padding, holds none.
            skipRest = true;
            if (!padded && line.size() % 4 != 1 && std::all_of(line.begin(), line.end(), IsBase64Character)) {
                line.append(4 - line.size() % 4, '=');
                decoder->DecodeInto(line, content_);
            }
            continue;
        }
        if (transferDecoder.Kind == TTransferKind::Uuencode) {
            decoder->DecodeInto(line, content_);
            continue;
        }
        buffer.assign(line).append("\r\n");
        held.NextLine(!decoder || !EndsInSoftBreak(line));
        if (decoder)
            decoder->DecodeInto(buffer, held);
        else
            held.WriteString(buffer);
    }
}

TNextPart TPartReader::ReadBlock(const TNextPart &part)
{
    TPartStart start;
    start.Block = true;
    start.BlockName = part.blockName;
    events_.PartBegins(start);
    std::unique_ptr<TIdDecoder4to3> decoder;
    bool chosen = false;
    std::string line;
    // The line after "begin" is taken as a block line even when it is "end" or the message ends
    // there: a block without a line names no alphabet.
    bool more = lines_.NextLine(line);
    for (;;) {
        if (!chosen && (!more || !line.empty())) {
            // A block's first line is full, so its count character names the alphabet: "M" (45 bytes)
            // UUE, "h" XXE. A block that opens with an empty line is given its alphabet by the first
            // line that is not empty. Leniently a short first line is UUE: a file of fewer bytes.
            chosen = true;
            const char first = more ? line[0] : '\0';
            if (first == 'M' || (lenient_ && first > ' ' && first <= '`'))
                decoder = std::make_unique<TIdDecoderUUE>();
            else if (first == 'h')
                decoder = std::make_unique<TIdDecoderXXE>();
            else
                events_.PartDamaged(TPartDamage::UnknownBlockScheme);
        }
        if (decoder && !TrimView(line).empty() && !(line.size() == 1 && line[0] == decoder->FillChar))
            decoder->DecodeInto(line, content_);
        more = lines_.NextLine(line);
        if (!more) {
            events_.PartEnds();
            ended_ = true;
            return {};
        }
        if (SameText(TrimView(line), "end")) {
            events_.PartEnds();
            return {};
        }
    }
}

} // namespace

void ReadParts(TLineSource &lines, TIdMessage &message, TPartPolicy policy, TPartEvents &events)
{
    TPartReader(lines, message, policy, events).Read();
}
