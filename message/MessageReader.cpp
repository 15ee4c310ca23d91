#include "message/MessageReader.h"

#include "coders/IdCoderHeader.h"
#include "coders/ParameterValue.h"
#include "common/IdGlobal.h"
#include "common/Streams.h"
#include "message/HtmlCharset.h"
#include "message/IdMessage.h"
#include "message/LineSource.h"
#include "message/PartReader.h"
#include "os/CharsetDecoder.h"

#include <optional>

namespace
{

// The charset of a text part of the given type, as the part gives its type back once stored
// (folded, then unfolded and trimmed).
std::string StoredCharset(std::string_view contentType)
{
    TIdHeaderList stored;
    stored.StoreHeader("Content-Type", contentType);
    return CharsetOf(stored.HeaderValue("Content-Type"));
}

// An attachment's content on its way to disk. The file is made with the first byte: an attachment
// without bytes leaves no file, so a message of many empty attachments cannot fill the temporary
// directory with them. A file never closed (an error cut the part off) goes with the stream.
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

// A part's kind and the file name it announces, as the design reads them from its content type ct
// and disposition cd: an attachment when the disposition (up to its first ";") is "attachment" or
// "NAME" occurs anywhere in the type; else a text, unless keptAsFile says otherwise. The name is the
// text after "FILENAME" and one character in the disposition, else after "NAME" and one character in
// the type, up to its closing quote when it starts with one; undecoded.
struct TPartKind {
    bool attachment = false;
    std::string fileName;
};

TPartKind ClassifyPart(std::string_view contentType, std::string_view contentDisposition, bool keptAsFile)
{
    std::string_view rest = contentDisposition;
    std::string_view disposition = CutToken(rest, ";");
    const std::string upperType = UpperCase(contentType);
    const std::string upperDisposition = UpperCase(contentDisposition);
    if (!SameText(disposition, "attachment") && TextPos("NAME", upperType) == 0 && !keptAsFile)
        return {};
    TPartKind kind { true, {} };
    std::string_view name;
    if (int p = TextPos("FILENAME", upperDisposition);
        p > 0 && static_cast<std::size_t>(p + 8) <= contentDisposition.size())
        name = contentDisposition.substr(static_cast<std::size_t>(p + 8));
    if (name.empty()) {
        if (int p = TextPos("NAME", upperType); p > 0 && static_cast<std::size_t>(p + 4) <= contentType.size())
            name = contentType.substr(static_cast<std::size_t>(p + 4));
    }
    if (name.empty())
        return kind;
    if (name.front() == '"') {
        name.remove_prefix(1);
        name = CutToken(name, "\"");
    }
    kind.fileName = name;
    return kind;
}

// What the two readings share of making the message's parts of the part reader's events: a text
// part's content becomes its lines as it is decoded (held once, never also whole before them; a NUL
// is a character of the text, not its end), an attachment's goes straight to a temporary file, and
// each part is recorded in Parts once its end came. The readings differ in what a part is and how
// its texts enter: the design's bytes as they are, or the full reading's UTF-8.
class TStoredParts : public TPartEvents
{
public:
    TStoredParts(TLineSource &lines, TIdMessage &message)
        : lines_(lines)
        , message_(message)
    {
    }
    void PartBytes(std::string_view bytes) override
    {
        if (file_)
            file_->WriteString(bytes);
        else if (split_)
            split_->WriteString(bytes);
    }

protected:
    // Opens a text part; addLine, when given, takes each of its lines in place of TextLines.
    void OpenText(std::function<void(std::string_view)> addLine)
    {
        textLines_.Clear();
        addLine_ = std::move(addLine);
        split_.emplace([this](std::string_view line) {
            lines_.ChargeHeld(StoredLineCost);
            if (addLine_)
                addLine_(line);
            else
                textLines_.Add(line);
        });
    }
    // Hands over the text's last line, which needs no line end.
    void FinishText()
    {
        split_->Finish();
        split_.reset();
    }
    TIdText &AddText() { return message_.Parts.AddText(std::move(textLines_)); }
    void OpenAttachment() { file_.emplace(); }
    // Closed before the part is recorded, so that a file that could not be written completely
    // never appears as a stored attachment.
    TIdAttachment &CloseAttachment()
    {
        file_->Close();
        TIdAttachment &part = message_.Parts.AddAttachment("");
        part.StoredPath = file_->Path();
        part.StoredSize = file_->Size();
        file_.reset();
        return part;
    }
    bool AttachmentOpen() const { return file_.has_value(); }
    // A body line is held once it is stored, as a text part's is: what the wire counted was its
    // bytes, not what holding it costs.
    void StoreBodyLine(std::string_view line)
    {
        lines_.ChargeHeld(static_cast<std::int64_t>(line.size()) + StoredLineCost);
        message_.Body.Add(line);
    }

    TLineSource &lines_;
    TIdMessage &message_;
    TStringList textLines_;

private:
    std::function<void(std::string_view)> addLine_;
    std::optional<TLineSplitStream> split_;
    std::optional<TAttachmentFile> file_;
};

// The design reading: a part is an attachment by the design's rules, its name decoded from the
// design's encoded words; texts are kept as their bytes; a damaged part ends the reading with the
// design's error, and what was read before it stays.
class TDesignParts final : public TStoredParts
{
public:
    using TStoredParts::TStoredParts;

    void BodyLine(std::string &line) override { StoreBodyLine(line); }
    void PartBegins(const TPartStart &part) override
    {
        fields_ = &part.Fields;
        if (part.Block) {
            fileName_ = part.BlockName;
            OpenAttachment();
            return;
        }
        const TPartKind kind = part.WholeBody
            ? ClassifyPart(message_.ContentType, message_.ContentDisposition, false)
            : ClassifyPart(part.Fields.Values("Content-Type"), part.Fields.Values("Content-Disposition"), false);
        fileName_ = kind.fileName.empty() ? std::string() : DecodeHeaderValue(kind.fileName);
        if (kind.attachment)
            OpenAttachment();
        else
            OpenText({});
    }
    void PartEnds() override
    {
        if (!AttachmentOpen()) {
            FinishText();
            TIdText &text = AddText();
            text.SetContentType(fields_->Values("Content-Type"));
            text.SetContentTransfer(fields_->Values("Content-Transfer-Encoding"));
            return;
        }
        TIdAttachment &attachment = CloseAttachment();
        attachment.SetContentType(fields_->Values("Content-Type"));
        attachment.SetContentTransfer(fields_->Values("Content-Transfer-Encoding"));
        attachment.SetDisposition(fields_->Values("Content-Disposition"));
        attachment.AttachmentName = fileName_;
    }
    void PartDamaged(TPartDamage damage) override
    {
        switch (damage) {
        case TPartDamage::HeaderCut:
            throw EIdException("Unknown Message Part Type.");
        case TPartDamage::UnevenBase64:
            throw EIdException("Uneven size in DecodeToStream.");
        case TPartDamage::UnknownBlockScheme:
            throw EIdException("Unrecognized UUE encoding scheme.");
        }
    }

private:
    // The part's fields, which the reader keeps until the part has ended.
    const TStringList *fields_ = nullptr;
    std::string fileName_;
};

// The full reading: a part is text only when it is what a reader shows (plain text, HTML, or a
// multipart's own lines); every other part (a forwarded message, a delivery status, a calendar, a
// signature) is an attachment with a file of its bytes, so that what is listed can be saved. Texts
// enter as UTF-8 from their charsets (an HTML part without one from its <meta>), names from their
// RFC 2231 or encoded forms. A damaged part keeps what could be read of it and says why in Damage.
class TFullParts final : public TStoredParts
{
public:
    TFullParts(TLineSource &lines, TIdMessage &message)
        : TStoredParts(lines, message)
        , bodyText_(
              message.ContentType, message.CharSet, [this](std::string_view converted) { StoreBodyLine(converted); })
    {
    }

    void BodyLine(std::string &line) override { bodyText_.Add(line); }
    void PartBegins(const TPartStart &part) override
    {
        part_ = &part;
        if (part.Block) {
            fileName_ = part.BlockName;
            OpenAttachment();
            return;
        }
        const std::string contentType = Value("Content-Type");
        const TPartKind kind = part.WholeBody
            ? ClassifyPart(message_.ContentType, message_.ContentDisposition, KeptAsFile(message_.ContentType))
            : ClassifyPart(contentType, part.Fields.Values("Content-Disposition"), KeptAsFile(contentType));
        fileName_ = kind.fileName;
        if (kind.attachment) {
            OpenAttachment();
            return;
        }
        // Read as Unicode, a whole body that is one encoded part takes the message's type, for its
        // charset.
        contentType_ = contentType;
        unicode_.emplace(
            contentType, StoredCharset(contentType), [this](std::string_view line) { textLines_.Add(line); });
        OpenText([this](std::string_view line) { unicode_->Add(line); });
    }
    void PartEnds() override
    {
        TIdMessagePart *part = nullptr;
        if (AttachmentOpen()) {
            TIdAttachment &attachment = CloseAttachment();
            attachment.SetContentType(Value("Content-Type"));
            attachment.SetContentTransfer(Value("Content-Transfer-Encoding"));
            attachment.SetDisposition(Value("Content-Disposition"));
            attachment.AttachmentName = AttachmentName();
            part = &attachment;
        } else {
            // The lines still held back go to the part before it is made of them.
            FinishText();
            unicode_->Finish();
            unicode_.reset();
            TIdText &text = AddText();
            text.SetContentType(contentType_);
            text.SetContentTransfer(part_->Fields.Values("Content-Transfer-Encoding"));
            part = &text;
        }
        part->Damage = std::move(damage_);
        damage_.clear();
    }
    void PartDamaged(TPartDamage damage) override
    {
        if (damage_.empty())
            damage_ = DamageText(damage);
    }
    // Hands over the body lines still held back, once the body has been read.
    void Finish() { bodyText_.Finish(); }

private:
    // A header value of the part: its own, or the message's for a whole body that is one encoded
    // part, which has no header of its own.
    std::string Value(std::string_view name) const
    {
        return part_->WholeBody ? message_.RawHeaders.HeaderValue(name) : part_->Fields.Values(name);
    }
    static bool KeptAsFile(std::string_view contentType)
    {
        std::string_view rest = contentType;
        const std::string type = LowerCase(TrimView(CutToken(rest, ";")));
        return !type.empty() && type != "text/plain" && type != "text/html" && !type.starts_with("multipart/");
    }
    // The name of the attachment, in UTF-8: the RFC 2231 or plain file name of its disposition,
    // else the name of its content type, else the name found by the design's rules (a UUE block's).
    // As the message gives it: the name it is listed and saved under is made of it (SafeFileName).
    std::string AttachmentName() const
    {
        std::optional<std::string> name = ParameterValueUtf8(Value("Content-Disposition"), "filename");
        if (!name)
            name = ParameterValueUtf8(Value("Content-Type"), "name");
        if (!name)
            name = os::CharsetToUtf8("", fileName_);
        return *name;
    }

    TTextPartLines bodyText_;
    const TPartStart *part_ = nullptr;
    std::string fileName_;
    std::string contentType_;
    std::optional<TTextPartLines> unicode_;
    std::string damage_;
};

} // namespace

bool ReadHeader(TLineSource &lines, TIdMessage &message, bool toEnd)
{
    std::string line;
    bool blankLine = false;
    // Read as Unicode, a line of blanks ends the header as an empty one does: mail programs write
    // such lines, and every reader shows the body after them.
    while (lines.NextLine(line)) {
        if (line.empty() || (message.Reading == TReading::Full && TrimView(line).empty())) {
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
    if (message.NoDecode) {
        std::string line;
        while (lines.NextLine(line)) {
            lines.ChargeHeld(static_cast<std::int64_t>(line.size()) + StoredLineCost);
            message.Body.Add(line);
        }
        return;
    }
    if (message.Reading == TReading::Design) {
        TDesignParts parts(lines, message);
        ReadParts(lines, message, TPartPolicy::Strict, parts);
        return;
    }
    TFullParts parts(lines, message);
    ReadParts(lines, message, TPartPolicy::Lenient, parts);
    parts.Finish();
}
