// The parts of a message: decoded text parts and attachments, owned by the message's TIdMessageParts.
// Parts are made only through the collection (AddText, AddAttachment), which owns them; the generic
// Add, which would make a bare TIdMessagePart, always raises EIdCanNotCreateMessagePart.
#pragma once

#include "common/StringList.h"
#include "message/IdHeaderList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TIdMessagePart
{
public:
    virtual ~TIdMessagePart() = default;
    TIdMessagePart(const TIdMessagePart &) = delete;
    TIdMessagePart &operator=(const TIdMessagePart &) = delete;

    TIdHeaderList PartHeaders; // the part's own header values
    TIdHeaderList ExtraHeaders;
    // Why the part could not be read whole, in words ("a base64 line is cut short"); empty when it
    // was. Only the full reading keeps a damaged part; the design reading stops at it.
    std::string Damage;

    // Stored as the "Content-Type" and "Content-Transfer-Encoding" values of PartHeaders; writing the
    // empty text removes the entry.
    std::string ContentType() const;
    void SetContentType(std::string_view value);
    std::string ContentTransfer() const;
    void SetContentTransfer(std::string_view value);

    virtual const char *ClassName() const = 0;
    // Copies a part of the same class (see CopyOwnFields); raises EConvertAssign
    // "Cannot assign a <source class> to a <this class>" for a part of another class.
    void Assign(const TIdMessagePart &source);

protected:
    TIdMessagePart() = default;
    virtual void CopyOwnFields(const TIdMessagePart &source) = 0;
};

class TIdText final : public TIdMessagePart
{
public:
    TIdText() = default;
    explicit TIdText(TStringList lines)
        : TextLines(std::move(lines))
    {
    }
    TStringList TextLines; // the decoded text of the part
    const char *ClassName() const override { return "TIdText"; }

protected:
    void CopyOwnFields(const TIdMessagePart &source) override;
};

class TIdAttachment final : public TIdMessagePart
{
public:
    // AttachmentName becomes the file-name part of the path.
    explicit TIdAttachment(std::string_view storedPath);

    std::string AttachmentName; // the file name the message gives
    std::string StoredPath; // the file that holds the decoded content; nobody deletes it; empty: no bytes
    std::int64_t StoredSize = 0; // the bytes of the decoded content
    // Stored as the "Content-Disposition" value of PartHeaders.
    std::string Disposition() const;
    void SetDisposition(std::string_view value);
    const char *ClassName() const override { return "TIdAttachment"; }

protected:
    void CopyOwnFields(const TIdMessagePart &source) override;
};

// The text after the last "\", "/" or drive ":" of a path; a trail byte of a double-byte character is
// never taken for a delimiter.
std::string ExtractFileName(std::string_view path);

class TIdMessageParts
{
public:
    TIdMessageParts() = default;
    TIdMessageParts(const TIdMessageParts &) = delete;
    TIdMessageParts &operator=(const TIdMessageParts &) = delete;

    int Count() const { return static_cast<int>(parts_.size()); }
    TIdMessagePart &Items(int index) { return *parts_.at(static_cast<std::size_t>(index)); }
    const TIdMessagePart &Items(int index) const { return *parts_.at(static_cast<std::size_t>(index)); }

    // Append a new part and return it; the collection owns it.
    TIdText &AddText();
    TIdText &AddText(TStringList lines);
    TIdAttachment &AddAttachment(std::string_view storedPath);
    // The collection's generic add makes a bare TIdMessagePart, which cannot exist: it raises
    // EIdCanNotCreateMessagePart and adds nothing.
    TIdMessagePart &Add();

    // Destroys every part; the stored files of attachments stay on disk.
    void ClearParts() { parts_.clear(); }
    void RecountParts();
    int NumTextParts() const { return numTextParts_; }
    int NumAttachments() const { return numAttachments_; }
    int NumRelatedParts() const { return numRelatedParts_; }

    std::string AttachmentEncoding = "MIME"; // the encoding name for composed attachments

private:
    template <class Part> Part &Append(std::unique_ptr<Part> part);

    std::vector<std::unique_ptr<TIdMessagePart>> parts_;
    int numTextParts_ = 0;
    int numAttachments_ = 0;
    int numRelatedParts_ = 0;
};
