#include "message/IdMessage.h"

#include "coders/IdCoderHeader.h"
#include "coders/UnicodeHeader.h"
#include "message/IdInternetDate.h"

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
// Subject, From, To and Cc are decoded first, so a decoded comma in a display name splits the list.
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
    auto decoded = [&](Field field) {
        return Reading == TReading::Full ? DecodeHeaderToUtf8(value(field)) : DecodeHeaderValue(value(field));
    };

    ContentType = value(kContentType);
    CharSet = CharsetOf(ContentType);
    ContentTransferEncoding = value(kContentTransferEncoding);
    ContentDisposition = value(kContentDisposition);
    Subject = decoded(kSubject);
    From.SetText(decoded(kFrom));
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
