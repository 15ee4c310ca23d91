#include "message/IdMessageClient.h"

#include "coders/ParameterValue.h"
#include "common/IdGlobal.h"
#include "common/Streams.h"
#include "message/HtmlCharset.h"
#include "message/IdMessage.h"
#include "message/IdMessageCoder.h"
#include "message/IdMessageCoderMIME.h"
#include "message/MessageView.h"
#include "os/CharsetDecoder.h"
#include "transport/IdTCPStream.h"

#include <optional>

namespace
{

// Closes a read progress bracket however the reading ends.
class ReadBracket
{
public:
    explicit ReadBracket(TIdComponent &component)
        : component_(component)
    {
        component_.StartWork(wmRead, 0);
    }
    ~ReadBracket() { component_.FinishWork(wmRead); }
    ReadBracket(const ReadBracket &) = delete;
    ReadBracket &operator=(const ReadBracket &) = delete;

private:
    TIdComponent &component_;
};

// A part's destination that counts what the decoders write into it against the connection's read
// limits, before it is written: a few bytes of UUE can announce many more, so what the reading makes
// is bounded as well as what it reads.
class TDecodedContent final : public TStream
{
public:
    TDecodedContent(TStream &destination, TIdTCPConnection &connection)
        : destination_(destination)
        , connection_(connection)
    {
    }
    std::int64_t Read(void *buffer, std::int64_t count) override { return destination_.Read(buffer, count); }
    std::int64_t Write(const void *buffer, std::int64_t count) override
    {
        connection_.ChargeDecoded(count);
        return destination_.Write(buffer, count);
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override { return destination_.Seek(offset, origin); }

private:
    TStream &destination_;
    TIdTCPConnection &connection_;
};

// A header value of the part being read: its own, or the message's for a whole body that is one
// encoded part, which has no header of its own.
std::string PartValue(const TIdMessageDecoder &decoder, const TIdMessage &message, std::string_view name)
{
    const auto *mime = dynamic_cast<const TIdMessageDecoderMIME *>(&decoder);
    if (mime && mime->WholeBodyEncoded)
        return message.RawHeaders.HeaderValue(name);
    return decoder.PartHeaderList.Values(name);
}

// The charset of a text part of the given type, as the part gives its type back once stored
// (folded, then unfolded and trimmed).
std::string StoredCharset(std::string_view contentType)
{
    TIdHeaderList stored;
    stored.StoreHeader("Content-Type", contentType);
    return CharsetOf(stored.HeaderValue("Content-Type"));
}

// The name of the attachment being read, in UTF-8: the RFC 2231 or plain file name of its
// disposition, else the name of its content type, else the name its decoder found (a UUE block's).
std::string UnicodeAttachmentName(const TIdMessageDecoder &decoder, const TIdMessage &message)
{
    std::optional<std::string> name
        = ParameterValueUtf8(PartValue(decoder, message, "Content-Disposition"), "filename");
    if (!name)
        name = ParameterValueUtf8(PartValue(decoder, message, "Content-Type"), "name");
    if (!name)
        name = os::CharsetToUtf8("", decoder.PartFileName);
    return SafeFileName(*name);
}

} // namespace

TIdMessageClient::ReadLimit TIdMessageClient::HeaderLimit()
{
    return ReadLimit(*this, MaxHeaderSize,
        "A message header is larger than " + std::to_string(MaxHeaderSize) + " bytes; the connection was closed.");
}

std::string TIdMessageClient::ReadMessageHeader(TIdMessage &message, std::string_view alternateTerminator)
{
    std::string line;
    {
        const ReadLimit limit = HeaderLimit();
        ReadBracket bracket(*this);
        for (;;) {
            line = ReadLine("\n");
            if (alternateTerminator.empty() && line == ".")
                break;
            if (line == alternateTerminator)
                break;
            if (!line.empty())
                message.RawHeaders.Add(std::move(line));
        }
        message.ApplyHeaders();
    }
    return line;
}

void TIdMessageClient::ReadMessageBody(TIdMessage &message, std::string_view terminator)
{
    if (message.NoDecode) {
        ReadLinesUntil(message.Body, terminator, true);
        return;
    }
    ReadBracket bracket(*this);
    std::optional<TTextPartLines> bodyText;
    if (message.UnicodeText)
        bodyText.emplace(message.ContentType, message.CharSet, [&](std::string_view line) { message.Body.Add(line); });
    bool messageEnded = false;
    while (!messageEnded) {
        std::string line = ReadLine("\n");
        if (line == terminator)
            break;
        std::unique_ptr<TIdMessageDecoder> decoder = FindPartDecoder(message, line);
        if (!decoder) {
            // A multipart nested in another can close right after one nested in it, whose decoder
            // ended at its own closing line: the enclosing boundary applies again from here, or
            // every later part would be read as text of the message.
            TIdMIMEBoundary &boundaries = message.BoundaryStack;
            if (boundaries.Count() > 1 && IsBoundaryLine(line, boundaries.CurrentBoundary(), true)) {
                boundaries.PopBoundary();
                continue;
            }
            if (line.starts_with(".."))
                line.erase(0, 1);
            if (bodyText)
                bodyText->Add(line);
            else
                message.Body.Add(std::move(line));
            continue;
        }
        while (decoder) {
            decoder->InputStream = std::make_unique<TIdTCPStream>(*this);
            decoder->ReadPartHeader();
            switch (decoder->PartKind) {
            case pkUnknown:
                throw EIdException("Unknown Message Part Type.");
            case pkText:
                decoder = StoreTextPart(message, std::move(decoder), messageEnded);
                break;
            case pkAttachment:
                decoder = StoreAttachmentPart(message, std::move(decoder), messageEnded);
                break;
            }
        }
    }
    if (bodyText)
        bodyText->Finish();
}

std::unique_ptr<TIdMessageDecoder> TIdMessageClient::StoreTextPart(
    TIdMessage &message, std::unique_ptr<TIdMessageDecoder> decoder, bool &messageEnded)
{
    // Read as Unicode, a whole body that is one encoded part takes the message's type, for its charset.
    const std::string contentType = message.UnicodeText ? PartValue(*decoder, message, "Content-Type")
                                                        : decoder->PartHeaderList.Values("Content-Type");
    // The lines are made as the content is decoded, each converted from the part's charset when read
    // as Unicode: the text is held once, as the part's lines, never also whole before them. A NUL
    // (invalid quoted-printable makes one) is a character of the text, not its end.
    TStringList lines;
    std::optional<TTextPartLines> unicode;
    if (message.UnicodeText)
        unicode.emplace(contentType, StoredCharset(contentType), [&](std::string_view line) { lines.Add(line); });
    TLineSplitStream text([&](std::string_view line) {
        if (unicode)
            unicode->Add(line);
        else
            lines.Add(line);
    });
    TDecodedContent content(text, *this);
    std::unique_ptr<TIdMessageDecoder> next = decoder->ReadPartBody(content, messageEnded);
    text.Finish();
    if (unicode)
        unicode->Finish();
    TIdText &part = message.Parts.AddText(std::move(lines));
    part.SetContentType(contentType);
    part.SetContentTransfer(decoder->PartHeaderList.Values("Content-Transfer-Encoding"));
    return next;
}

std::unique_ptr<TIdMessageDecoder> TIdMessageClient::StoreAttachmentPart(
    TIdMessage &message, std::unique_ptr<TIdMessageDecoder> decoder, bool &messageEnded)
{
    // The content goes straight to disk: an attachment is never held whole in memory. A part cut off
    // by an error is no attachment: its file goes with the stream, or it would only fill the
    // temporary directory with as much as the server cared to send.
    std::unique_ptr<TFileStream> file = NewTempFile();
    TDecodedContent content(*file, *this);
    std::unique_ptr<TIdMessageDecoder> next = decoder->ReadPartBody(content, messageEnded);
    // Closed before the part is recorded, so that a file that could not be written completely never
    // appears as a stored attachment.
    file->Close();
    TIdAttachment &part = message.Parts.AddAttachment("");
    part.SetContentType(decoder->PartHeaderList.Values("Content-Type"));
    part.SetContentTransfer(decoder->PartHeaderList.Values("Content-Transfer-Encoding"));
    part.SetDisposition(decoder->PartHeaderList.Values("Content-Disposition"));
    part.AttachmentName = message.UnicodeText ? UnicodeAttachmentName(*decoder, message) : decoder->PartFileName;
    part.StoredPath = file->Path();
    return next;
}
