#include "message/IdMessage.h"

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
void TIdMessage::ApplyHeaders()
{
    ContentType = RawHeaders.HeaderValue("Content-Type");
    CharSet = CharsetOf(ContentType);
    ContentTransferEncoding = RawHeaders.HeaderValue("Content-Transfer-Encoding");
    ContentDisposition = RawHeaders.HeaderValue("Content-Disposition");
    Subject = DecodeHeaderValue(RawHeaders.HeaderValue("Subject"));
    From.SetText(DecodeHeaderValue(RawHeaders.HeaderValue("From")));
    MessageId = RawHeaders.HeaderValue("Message-Id");
    SplitCommaList(NewsGroups, RawHeaders.HeaderValue("Newsgroups"));
    ParseAddressList(Recipients, DecodeHeaderValue(RawHeaders.HeaderValue("To")));
    ParseAddressList(CCList, DecodeHeaderValue(RawHeaders.HeaderValue("Cc")));
    Organization = RawHeaders.HeaderValue("Organization");
    ReceiptRecipient.SetText(RawHeaders.HeaderValue("Disposition-Notification-To"));
    if (ReceiptRecipient.Text().empty())
        ReceiptRecipient.SetText(RawHeaders.HeaderValue("Return-Receipt-To"));
    References = RawHeaders.HeaderValue("References");
    ParseAddressList(ReplyTo, RawHeaders.HeaderValue("Reply-To"));
    Date = InternetDateToLocal(RawHeaders.HeaderValue("Date"));
    Sender.SetText(RawHeaders.HeaderValue("Sender"));
    std::string priority = RawHeaders.HeaderValue("Priority");
    if (priority.empty())
        priority = RawHeaders.HeaderValue("X-Priority");
    Priority = PriorityFromHeader(priority);
    BoundaryStack.PushBoundary(TIdMIMEBoundary::ExtractBoundary(ContentType));
}
