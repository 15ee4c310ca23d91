/*
 * Implements the part classes and the collection that owns them: header-backed properties,
 * same-class copying, file-name extraction and the counts of text, attachment and related parts.
 * Assign checks that both parts have the same dynamic class before it copies the shared headers,
 * then hands off to that class's CopyOwnFields, which can therefore static_cast the source to its
 * own type. Parts enter the collection only through the typed Add functions, which return a
 * reference to a part the collection keeps owning. The counts change only when RecountParts is
 * called.
 */
#include "message/IdMessageParts.h"

#include "common/IdException.h"
#include "common/IdGlobal.h"
#include "os/CodePage.h"

#include <cstdint>
#include <typeinfo>

std::string TIdMessagePart::ContentType() const { return PartHeaders.HeaderValue("Content-Type"); }

void TIdMessagePart::SetContentType(std::string_view value) { PartHeaders.StoreHeader("Content-Type", value); }

std::string TIdMessagePart::ContentTransfer() const { return PartHeaders.HeaderValue("Content-Transfer-Encoding"); }

void TIdMessagePart::SetContentTransfer(std::string_view value)
{
    PartHeaders.StoreHeader("Content-Transfer-Encoding", value);
}

void TIdMessagePart::Assign(const TIdMessagePart &source)
{
    if (&source == this)
        return;
    // This check is what lets each CopyOwnFields use a static_cast; without it, a TIdText source
    // could be read as a TIdAttachment.
    if (typeid(source) != typeid(*this))
        throw EConvertAssign(FormatText("Cannot assign a %s to a %s", { source.ClassName(), ClassName() }));
    SetContentTransfer(source.ContentTransfer());
    SetContentType(source.ContentType());
    ExtraHeaders.Assign(source.ExtraHeaders);
    CopyOwnFields(source);
}

void TIdText::CopyOwnFields(const TIdMessagePart &source)
{
    TextLines.Assign(static_cast<const TIdText &>(source).TextLines);
}

TIdAttachment::TIdAttachment(std::string_view storedPath)
    : AttachmentName(ExtractFileName(storedPath))
    , StoredPath(storedPath)
{
}

std::string TIdAttachment::Disposition() const { return PartHeaders.HeaderValue("Content-Disposition"); }

void TIdAttachment::SetDisposition(std::string_view value) { PartHeaders.StoreHeader("Content-Disposition", value); }

void TIdAttachment::CopyOwnFields(const TIdMessagePart &source)
{
    // The stored file stays this part's own: two parts never share one file.
    const auto &other = static_cast<const TIdAttachment &>(source);
    SetDisposition(other.Disposition());
    AttachmentName = other.AttachmentName;
}

std::string ExtractFileName(std::string_view path)
{
    // start is the first byte after the last delimiter seen; for "C:\dir/a.txt" it ends at 7,
    // giving "a.txt", and a path that ends in a delimiter gives the empty text.
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        // After a lead byte the loop also steps over the byte that follows it, so a trail byte
        // equal to "\\" never moves start.
        if (c == '\\' || c == '/' || c == ':')
            start = i + 1;
        else if (os::IsLeadByte(static_cast<std::uint8_t>(c)))
            ++i;
    }
    return std::string(path.substr(start));
}

template <class Part> Part &TIdMessageParts::Append(std::unique_ptr<Part> part)
{
    // The reference is taken before the move empties part; the vector holds pointers, so the
    // part's address stays the same when the vector grows.
    Part &result = *part;
    parts_.push_back(std::move(part));
    return result;
}

TIdText &TIdMessageParts::AddText() { return Append(std::make_unique<TIdText>()); }

TIdText &TIdMessageParts::AddText(TStringList lines) { return Append(std::make_unique<TIdText>(std::move(lines))); }

TIdAttachment &TIdMessageParts::AddAttachment(std::string_view storedPath)
{
    return Append(std::make_unique<TIdAttachment>(storedPath));
}

TIdMessagePart &TIdMessageParts::Add()
{
    throw EIdCanNotCreateMessagePart("TIdMessagePart can not be created.  Use descendant classes. ");
}

void TIdMessageParts::RecountParts()
{
    // Every call starts from zero, so repeated calls never add up; a part of neither class is
    // counted nowhere.
    numTextParts_ = 0;
    numAttachments_ = 0;
    numRelatedParts_ = 0;
    for (const auto &part : parts_) {
        if (dynamic_cast<const TIdText *>(part.get())) {
            ++numTextParts_;
        } else if (dynamic_cast<const TIdAttachment *>(part.get())) {
            ++numAttachments_;
            // Only an attachment with a non-empty Content-ID in ExtraHeaders counts as related; a
            // text part with one does not.
            if (!part->ExtraHeaders.HeaderValue("Content-ID").empty())
                ++numRelatedParts_;
        }
    }
}
