#include "message/IdMessageCoderMIME.h"

#include "coders/IdCoderHeader.h"
#include "coders/IdCoderMIME.h"
#include "coders/IdCoderQuotedPrintable.h"
#include "common/IdGlobal.h"
#include "message/IdMessage.h"

#include <optional>
#include <utility>

bool IsWholeBodyEncoding(std::string_view contentTransferEncoding)
{
    return SameText(contentTransferEncoding, "base64") || SameText(contentTransferEncoding, "quoted-printable");
}

bool IsBoundaryLine(std::string_view line, std::string_view boundary, bool closing)
{
    const std::size_t size = 2 + boundary.size() + (closing ? 2 : 0);
    return !boundary.empty() && line.size() == size && line.substr(0, 2) == "--"
        && SameText(line.substr(2, boundary.size()), boundary) && (!closing || line.substr(size - 2) == "--");
}

TIdMessageDecoderMIME::TIdMessageDecoderMIME(TIdMessage &owner)
    : TIdMessageDecoder(owner)
    , BoundaryText(owner.BoundaryStack.CurrentBoundary())
    , WholeBodyEncoded(IsWholeBodyEncoding(owner.ContentTransferEncoding))
{
}

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderInfoMIME::RecognizePartStart(
    TIdMessage &message, std::string_view line) const
{
    if (IsBoundaryLine(line, message.BoundaryStack.CurrentBoundary(), false))
        return std::make_unique<TIdMessageDecoderMIME>(message);
    if (IsWholeBodyEncoding(message.ContentTransferEncoding)) {
        auto decoder = std::make_unique<TIdMessageDecoderMIME>(message);
        decoder->PendingLine = line;
        return decoder;
    }
    return nullptr;
}

bool TIdMessageDecoderMIME::TakeLine(std::string &line)
{
    if (!PendingLine)
        return NextLine(line);
    line = std::move(*PendingLine);
    PendingLine.reset();
    return true;
}

void TIdMessageDecoderMIME::ReadPartHeader()
{
    if (WholeBodyEncoded) {
        Classify(Owner().ContentType, Owner().ContentDisposition);
        return;
    }
    // Only the first ": " becomes "=": "Content-Type:text/plain" stays as it is and is never found.
    auto toEntry = [](std::string text) {
        std::size_t colon = text.find(": ");
        if (colon != std::string::npos)
            text.replace(colon, 2, "=");
        return text;
    };
    // The last field is collected here and listed once its continuation lines have come.
    std::optional<std::string> field;
    std::string line;
    for (;;) {
        const bool more = NextLine(line);
        if (!more || EndsHeader(line)) {
            if (field)
                PartHeaderList.Add(*field);
            if (more)
                break;
            PartKind = pkUnknown; // the message ended inside the header
            return;
        }
        if ((line[0] == '\t' || line[0] == ' ') && field) {
            *field += ' ';
            field->append(line, 1);
            continue;
        }
        if (field)
            PartHeaderList.Add(*field);
        field = toEntry(line[0] == '\t' || line[0] == ' ' ? line.substr(1) : line);
    }
    std::string contentType = PartHeaderList.Values("Content-Type");
    std::string boundary = TIdMIMEBoundary::ExtractBoundary(contentType);
    // Only a multipart has parts: a boundary parameter on any other type delimits nothing, and
    // taking it would make the rest of the message this part's content.
    if (!boundary.empty() && StartsText("multipart/", TrimLeft(contentType))) {
        // A nested multipart: its boundary delimits the parts that follow until its closing line.
        Owner().BoundaryStack.PushBoundary(boundary);
        BoundaryText = boundary;
    }
    Classify(contentType, PartHeaderList.Values("Content-Disposition"));
}

// Read as Unicode, a part is text only when it is what a reader shows: plain text, HTML, or a
// multipart's own lines. Every other part (a forwarded message, a delivery status, a calendar, a
// signature) is an attachment with a file of its bytes, so that what is listed can be saved.
bool TIdMessageDecoderMIME::KeptAsFile(std::string_view contentType) const
{
    if (!Owner().UnicodeText)
        return false;
    std::string_view rest = contentType;
    const std::string type = LowerCase(TrimView(CutToken(rest, ";")));
    return !type.empty() && type != "text/plain" && type != "text/html" && !type.starts_with("multipart/");
}

bool TIdMessageDecoderMIME::EndsHeader(std::string_view line) const
{
    return line.empty() || (Owner().UnicodeText && TrimView(line).empty());
}

void TIdMessageDecoderMIME::Classify(std::string_view contentType, std::string_view contentDisposition)
{
    std::string_view rest = contentDisposition;
    std::string_view disposition = CutToken(rest, ";");
    const std::string upperType = UpperCase(contentType);
    const std::string upperDisposition = UpperCase(contentDisposition);
    if (!SameText(disposition, "attachment") && TextPos("NAME", upperType) == 0 && !KeptAsFile(contentType)) {
        PartKind = pkText;
        return;
    }
    PartKind = pkAttachment;
    std::string_view name;
    if (int p = TextPos("FILENAME", upperDisposition);
        p > 0 && static_cast<std::size_t>(p + 8) <= contentDisposition.size())
        name = contentDisposition.substr(static_cast<std::size_t>(p + 8));
    if (name.empty()) {
        if (int p = TextPos("NAME", upperType); p > 0 && static_cast<std::size_t>(p + 4) <= contentType.size())
            name = contentType.substr(static_cast<std::size_t>(p + 4));
    }
    if (name.empty())
        return;
    if (name.front() == '"') {
        name.remove_prefix(1);
        name = CutToken(name, "\"");
    }
    // Read as Unicode, the name comes from the part's header when the part is stored.
    PartFileName = Owner().UnicodeText ? std::string(name) : DecodeHeaderValue(name);
}

namespace
{

// Whether a quoted-printable line ends in a soft line break ("=" before the line end, blanks
// after it allowed): its line end is no part of the text.
bool EndsInSoftBreak(std::string_view line)
{
    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r' || line[end - 1] == '\n'))
        --end;
    return end > 0 && line[end - 1] == '=';
}

// Passes a part's lines on, copied or decoded, holding back the CR LF that ends a line until more of
// the part follows: the line end before a boundary line belongs to the boundary, not to the part.
class TLineEndHeldBack : public TStream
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

} // namespace

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderMIME::ReadPartBody(TStream &destination, bool &messageEnded)
{
    messageEnded = false;
    const std::string transfer
        = WholeBodyEncoded ? Owner().ContentTransferEncoding : PartHeaderList.Values("Content-Transfer-Encoding");
    std::unique_ptr<TIdDecoder> decoder;
    const bool base64 = SameText(transfer, "base64");
    if (base64)
        decoder = std::make_unique<TIdDecoderMIME>();
    else if (SameText(transfer, "quoted-printable")) {
        auto quotedPrintable = std::make_unique<TIdDecoderQuotedPrintable>();
        // Read as Unicode, an "=" that encodes nothing is kept as the sender's own.
        quotedPrintable->KeepInvalid = Owner().UnicodeText;
        decoder = std::move(quotedPrintable);
    }

    // Both reused from line to line, so a long part allocates nothing per line.
    std::string line;
    std::string buffer;
    // The line end before a boundary line belongs to the boundary, not to the part: a line's end is
    // written only when another line of the part follows. A part the message's end cuts off keeps
    // it, as the message's own last line end.
    TLineEndHeldBack lines(destination);
    for (;;) {
        if (!TakeLine(line)) {
            lines.Release();
            messageEnded = true;
            return nullptr;
        }
        if (IsBoundaryLine(line, BoundaryText, false))
            return std::make_unique<TIdMessageDecoderMIME>(Owner());
        if (IsBoundaryLine(line, BoundaryText, true)) {
            Owner().BoundaryStack.PopBoundary();
            return nullptr;
        }
        if (base64) {
            if (!line.empty())
                decoder->DecodeInto(line, destination);
            continue;
        }
        buffer.assign(line).append("\r\n");
        lines.NextLine(!decoder || !EndsInSoftBreak(line));
        if (decoder)
            decoder->DecodeInto(buffer, lines);
        else
            lines.WriteString(buffer);
    }
}
