#include "message/MessageReader.h"

#include "coders/ParameterValue.h"
#include "common/IdGlobal.h"
#include "common/Streams.h"
#include "message/HtmlCharset.h"
#include "message/IdMessage.h"
#include "message/IdMessageCoder.h"
#include "message/IdMessageCoderMIME.h"
#include "message/LineSource.h"
#include "os/CharsetDecoder.h"

#include <optional>

namespace
{

// A part's destination that charges what the decoders write into it to the line source before it is
// written: a few bytes of UUE can announce many more, so what the reading makes is bounded as well as
// what it reads.
class TDecodedContent final : public TStream
{
public:
    TDecodedContent(TStream &destination, TLineSource &lines)
        : destination_(destination)
        , lines_(lines)
    {
    }
    std::int64_t Read(void *buffer, std::int64_t count) override { return destination_.Read(buffer, count); }
    std::int64_t Write(const void *buffer, std::int64_t count) override
    {
        lines_.ChargeHeld(count);
        return destination_.Write(buffer, count);
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override { return destination_.Seek(offset, origin); }

private:
    TStream &destination_;
    TLineSource &lines_;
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
// As the message gives it: the name it is listed and saved under is made of it (SafeFileName).
std::string UnicodeAttachmentName(const TIdMessageDecoder &decoder, const TIdMessage &message)
{
    std::optional<std::string> name
        = ParameterValueUtf8(PartValue(decoder, message, "Content-Disposition"), "filename");
    if (!name)
        name = ParameterValueUtf8(PartValue(decoder, message, "Content-Type"), "name");
    if (!name)
        name = os::CharsetToUtf8("", decoder.PartFileName);
    return *name;
}

// An attachment's content on its way to disk. The file is made with the first byte: an attachment
// without bytes leaves no file, so a message of many empty attachments cannot fill the temporary
// directory with them.
class TAttachmentFile final : public TStream
{
public:
    std::int64_t Read(void *, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t, TSeekOrigin) override { return -1; }
    std::int64_t Write(const void *buffer, std::int64_t count) override
    {
        if (count <= 0)
            return 0;
        if (!file_)
            file_ = NewTempFile();
        size_ += count;
        return file_->Write(buffer, count);
    }
    // Closes the file, when there is one; raises when its data could not be written.
    void Close()
    {
        if (file_)
            file_->Close();
    }
    std::string Path() const { return file_ ? file_->Path() : std::string(); }
    std::int64_t Size() const { return size_; }

private:
    std::unique_ptr<TFileStream> file_;
    std::int64_t size_ = 0;
};

// Each reads one part into its destination, records it in the message's Parts and returns the
// decoder of the part that follows.
std::unique_ptr<TIdMessageDecoder> StoreTextPart(
    TLineSource &lines, TIdMessage &message, TIdMessageDecoder &decoder, bool &messageEnded)
{
    // Read as Unicode, a whole body that is one encoded part takes the message's type, for its charset.
    const std::string contentType = message.UnicodeText ? PartValue(decoder, message, "Content-Type")
                                                        : decoder.PartHeaderList.Values("Content-Type");
    // The lines are made as the content is decoded, each converted from the part's charset when read
    // as Unicode: the text is held once, as the part's lines, never also whole before them. A NUL
    // (invalid quoted-printable makes one) is a character of the text, not its end.
    TStringList textLines;
    std::optional<TTextPartLines> unicode;
    if (message.UnicodeText)
        unicode.emplace(contentType, StoredCharset(contentType), [&](std::string_view line) { textLines.Add(line); });
    TLineSplitStream text([&](std::string_view line) {
        lines.ChargeHeld(StoredLineCost);
        if (unicode)
            unicode->Add(line);
        else
            textLines.Add(line);
    });
    TDecodedContent content(text, lines);
    std::unique_ptr<TIdMessageDecoder> next = decoder.ReadPartBody(content, messageEnded);
    text.Finish();
    if (unicode)
        unicode->Finish();
    TIdText &part = message.Parts.AddText(std::move(textLines));
    part.SetContentType(contentType);
    part.SetContentTransfer(decoder.PartHeaderList.Values("Content-Transfer-Encoding"));
    return next;
}

std::unique_ptr<TIdMessageDecoder> StoreAttachmentPart(
    TLineSource &lines, TIdMessage &message, TIdMessageDecoder &decoder, bool &messageEnded)
{
    // The content goes straight to disk: an attachment is never held whole in memory. A part cut off
    // by an error is no attachment: its file goes with the stream, or it would only fill the
    // temporary directory with as much as the server cared to send.
    TAttachmentFile file;
    TDecodedContent content(file, lines);
    std::unique_ptr<TIdMessageDecoder> next = decoder.ReadPartBody(content, messageEnded);
    // Closed before the part is recorded, so that a file that could not be written completely never
    // appears as a stored attachment.
    file.Close();
    // Read as Unicode, a whole body that is one encoded part takes the message's values, for its name
    // and type.
    auto value = [&](std::string_view name) {
        return message.UnicodeText ? PartValue(decoder, message, name) : decoder.PartHeaderList.Values(name);
    };
    TIdAttachment &part = message.Parts.AddAttachment("");
    part.SetContentType(value("Content-Type"));
    part.SetContentTransfer(value("Content-Transfer-Encoding"));
    part.SetDisposition(value("Content-Disposition"));
    part.AttachmentName = message.UnicodeText ? UnicodeAttachmentName(decoder, message) : decoder.PartFileName;
    part.StoredPath = file.Path();
    part.StoredSize = file.Size();
    return next;
}

} // namespace

bool ReadHeader(TLineSource &lines, TIdMessage &message, bool toEnd)
{
    std::string line;
    bool blankLine = false;
    // Read as Unicode, a line of blanks ends the header as an empty one does: mail programs write
    // such lines, and every reader shows the body after them.
    while (lines.NextLine(line)) {
        if (line.empty() || (message.UnicodeText && TrimView(line).empty())) {
            if (toEnd)
                continue;
            blankLine = true;
            break;
        }
        message.RawHeaders.Add(std::move(line));
    }
    message.ApplyHeaders();
    return blankLine;
}

void ReadBody(TLineSource &lines, TIdMessage &message)
{
    std::string line;
    // A body line is held once it is stored, as a text part's is: what the wire counted was its
    // bytes, not what holding it costs.
    auto storeLine = [&] {
        lines.ChargeHeld(static_cast<std::int64_t>(line.size()) + StoredLineCost);
        message.Body.Add(line);
    };
    if (message.NoDecode) {
        while (lines.NextLine(line))
            storeLine();
        return;
    }
    std::optional<TTextPartLines> bodyText;
    if (message.UnicodeText)
        bodyText.emplace(message.ContentType, message.CharSet, [&](std::string_view converted) {
            lines.ChargeHeld(static_cast<std::int64_t>(converted.size()) + StoredLineCost);
            message.Body.Add(converted);
        });
    bool messageEnded = false;
    while (!messageEnded && lines.NextLine(line)) {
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
            if (bodyText)
                bodyText->Add(line);
            else
                storeLine();
            continue;
        }
        while (decoder) {
            if (message.Parts.Count() >= MaxMessageParts)
                lines.RaiseLimitExceeded("The message has more than " + std::to_string(MaxMessageParts)
                    + " parts; the rest of it was not read.");
            lines.ChargeHeld(StoredPartCost);
            decoder->Lines = &lines;
            decoder->ReadPartHeader();
            switch (decoder->PartKind) {
            case pkUnknown:
                throw EIdException("Unknown Message Part Type.");
            case pkText:
                decoder = StoreTextPart(lines, message, *decoder, messageEnded);
                break;
            case pkAttachment:
                decoder = StoreAttachmentPart(lines, message, *decoder, messageEnded);
                break;
            }
        }
    }
    if (bodyText)
        bodyText->Finish();
}
