#include "message/IdMessage.h"

#include "coders/IdCoderHeader.h"
#include "coders/UnicodeHeader.h"
#include "message/IdInternetDate.h"

#include <algorithm>

TIdMessage::TIdMessage()
{
    ClearMessage();
    SetEncoding(meMIME);
}

void TIdMessage::SetEncoding(TIdMessageEncoding value)
{
    encoding_ = value;
    SetAttachmentEncoding(value == meMIME ? "MIME" : "UUE");
}

void TIdMessage::SetUseNowForDate(bool value)
{
    if (value)
        Date = 0;
}

void TIdMessage::ClearMessage()
{
    ClearHeaderFields();
    ClearBodyParts();
}

void TIdMessage::ClearHeaderFields()
{
    CCList.Clear();
    BccList.Clear();
    Date = 0;
    From.SetText("");
    FromShown.clear();
    NewsGroups.Clear();
    Organization.clear();
    References.clear();
    ReplyTo.Clear();
    Subject.clear();
    Recipients.Clear();
    Priority = mpNormal;
    ReceiptRecipient.SetText("");
    ContentType.clear();
    CharSet.clear();
    ContentTransferEncoding.clear();
    ContentDisposition.clear();
    Sender.SetText("");
    RawHeaders.Clear();
    ExtraHeaders.Clear();
    BoundaryStack.ClearBoundaries();
    SetUseNowForDate(true);
    MessageFlags.clear();
}

void TIdMessage::ClearBodyParts()
{
    Parts.ClearParts();
    Body.Clear();
}

// The steps run in a fixed order and each writes its field whether or not the header field is there.
// Subject, To and Cc are decoded first, so a decoded comma in a display name splits the list; a From
// of several mailboxes is cut before its names are decoded.
namespace
{

// The fields a message takes from its header, in the order of kFieldNames.
enum Field {
    kContentType,
    kContentTransferEncoding,
    kContentDisposition,
    kSubject,
    kFrom,
    kMessageId,
    kNewsgroups,
    kTo,
    kCc,
    kOrganization,
    kDispositionNotificationTo,
    kReturnReceiptTo,
    kReferences,
    kReplyTo,
    kDate,
    kSender,
    kPriority,
    kXPriority,
    kFieldCount
};

constexpr std::string_view kFieldNames[kFieldCount]
    = { "Content-Type", "Content-Transfer-Encoding", "Content-Disposition", "Subject", "From", "Message-Id",
          "Newsgroups", "To", "Cc", "Organization", "Disposition-Notification-To", "Return-Receipt-To", "References",
          "Reply-To", "Date", "Sender", "Priority", "X-Priority" };

} // namespace

void TIdMessage::ApplyHeaders()
{
    int at[kFieldCount];
    RawHeaders.FindHeaders(kFieldNames, at);
    auto value = [&](Field field) { return RawHeaders.HeaderValueAt(at[field]); };
    // Raw 8-bit bytes are read in the charset the message declares, once CharSet holds it.
    auto decode = [&](std::string_view text) {
        return Reading == TReading::Full ? DecodeHeaderToUtf8(text, CharSet) : DecodeHeaderValue(text);
    };
    auto decoded = [&](Field field) { return decode(value(field)); };

    ContentType = value(kContentType);
    CharSet = CharsetOf(ContentType);
    ContentTransferEncoding = value(kContentTransferEncoding);
    ContentDisposition = value(kContentDisposition);
    Subject = decoded(kSubject);
    FromShown = ShownMailboxes(value(kFrom), decode, Reading == TReading::Full, From);
    MessageId = value(kMessageId);
    SplitCommaList(NewsGroups, value(kNewsgroups));
    ParseAddressList(Recipients, decoded(kTo));
    ParseAddressList(CCList, decoded(kCc));
    Organization = value(kOrganization);
    ReceiptRecipient.SetText(value(kDispositionNotificationTo));
    if (ReceiptRecipient.Text().empty())
        ReceiptRecipient.SetText(value(kReturnReceiptTo));
    References = value(kReferences);
    ParseAddressList(ReplyTo, value(kReplyTo));
    Date = InternetDateToLocal(value(kDate));
    Sender.SetText(value(kSender));
    std::string priority = value(kPriority);
    if (priority.empty())
        priority = value(kXPriority);
    Priority = PriorityFromHeader(priority);
    BoundaryStack.PushBoundary(TIdMIMEBoundary::ExtractBoundary(ContentType));
}

void TIdMessage::ReadRawHeaderBytesInTextCharset()
{
    if (Reading != TReading::Full || !CharSet.empty())
        return;
    std::string charset;
    for (int i = 0; i < Parts.Count() && charset.empty(); ++i) {
        if (dynamic_cast<const TIdText *>(&Parts.Items(i)))
            charset = CharsetOf(Parts.Items(i).ContentType());
    }
    if (charset.empty())
        return;
    const std::string subject = RawHeaders.HeaderValue("Subject");
    const std::string from = RawHeaders.HeaderValue("From");
    const std::string to = RawHeaders.HeaderValue("To");
    const std::string cc = RawHeaders.HeaderValue("Cc");
    auto raw = [](std::string_view text) {
        return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    };
    // Texts of plain ASCII, encoded words included, read the same in any charset.
    if (!raw(subject) && !raw(from) && !raw(to) && !raw(cc))
        return;
    auto decode = [&](std::string_view text) { return DecodeHeaderToUtf8(text, charset); };
    Subject = decode(subject);
    FromShown = ShownMailboxes(from, decode, true, From);
    ParseAddressList(Recipients, decode(to));
    ParseAddressList(CCList, decode(cc));
}
