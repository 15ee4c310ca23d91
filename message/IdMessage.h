// One Internet message in memory: typed header fields, the raw header lines as received, the body
// lines, the parts of a multipart body and the boundary stack the body reading walks nested
// multipart bodies with. The reader clears it before each fetch and fills it: header lines into
// RawHeaders, ApplyHeaders into the fields, the body reading into Body and Parts.
#pragma once

#include "common/DateTime.h"
#include "common/StringList.h"
#include "message/IdEMailAddress.h"
#include "message/IdHeaderFields.h"
#include "message/IdHeaderList.h"
#include "message/IdMIMEBoundary.h"
#include "message/IdMessageParts.h"
#include "message/Reading.h"

#include <functional>
#include <set>
#include <string>
#include <string_view>

enum TIdMessageEncoding { meMIME, meUU };
enum TIdMessageFlag { mfAnswered, mfFlagged, mfDeleted, mfDraft, mfSeen, mfRecent };
using TIdMessageFlags = std::set<TIdMessageFlag>;

// Transfer modes of header encoding when composing.
enum TTransfer { bit7, bit8, iso2022jp };

class TIdMessage;
// The sender comes first.
using TIdInitializeIsoEvent
    = std::function<void(TIdMessage &sender, TTransfer &VTransferHeader, char &VHeaderEncoding, std::string &VCharSet)>;

class TIdMessage
{
public:
    TIdMessage();
    virtual ~TIdMessage() = default;
    TIdMessage(const TIdMessage &) = delete;
    TIdMessage &operator=(const TIdMessage &) = delete;

    // ClearHeaderFields, then ClearBodyParts. MessageId, Encoding, AttachmentEncoding, NoEncode, NoDecode
    // and OnInitializeISO are kept.
    virtual void ClearMessage();
    void ClearHeaderFields();
    // Destroys every part (their stored files stay on disk) and empties Body.
    void ClearBodyParts();

    // Fills the fields from RawHeaders (subject, addresses, date, content type, charset, priority, ...)
    // and pushes a multipart boundary. An exception from a step leaves the later fields as they were.
    void ApplyHeaders();
    // In the full reading, for a message that declares no charset of its own: the subject and
    // addresses read again with raw 8-bit bytes in the charset of its first text part, which is known
    // only once the body is read.
    void ReadRawHeaderBytesInTextCharset();

    // Setting the encoding also sets AttachmentEncoding: "MIME" for meMIME, "UUE" for meUU.
    TIdMessageEncoding Encoding() const { return encoding_; }
    void SetEncoding(TIdMessageEncoding value);
    // Held by Parts.
    std::string AttachmentEncoding() const { return Parts.AttachmentEncoding; }
    void SetAttachmentEncoding(std::string_view value) { Parts.AttachmentEncoding = value; }
    // True exactly when Date is 0; writing true sets Date to 0 and writing false leaves Date alone.
    bool UseNowForDate() const { return Date == 0; }
    void SetUseNowForDate(bool value);

    TStringList Body;
    TIdEMailAddressList BccList;
    std::string CharSet;
    TIdEMailAddressList CCList;
    std::string ContentType;
    std::string ContentTransferEncoding;
    std::string ContentDisposition;
    TDateTime Date = 0; // local date and time of the "Date" field
    TIdHeaderList ExtraHeaders;
    TIdEMailAddressItem From; // the first mailbox of "From"
    // "From" as the list and the message show it: every mailbox, a bare word as itself.
    std::string FromShown;
    TStringList NewsGroups;
    bool NoEncode = false;
    bool NoDecode = false; // read the body without part decoding
    // How the message is read. Read in full, texts enter as UTF-8 (the code page must be UTF-8 too,
    // ReadingCodePage): header values with encoded words of every charset and raw 8-bit bytes, text
    // parts and body lines from their charset, attachment names with their RFC 2231 forms. Kept by
    // ClearMessage.
    TReading Reading = TReading::Design;
    std::string Organization;
    TIdMessagePriority Priority = mpNormal;
    TIdEMailAddressItem ReceiptRecipient;
    TIdEMailAddressList Recipients;
    std::string References;
    TIdEMailAddressList ReplyTo;
    std::string Subject;
    TIdEMailAddressItem Sender;
    // Stub: raised only when composing, which the reader never does.
    TIdInitializeIsoEvent OnInitializeISO;

    TIdHeaderList RawHeaders; // the header lines as received
    std::string MessageId;
    TIdMessageParts Parts;
    TIdMIMEBoundary BoundaryStack;
    TIdMessageFlags MessageFlags;

private:
    TIdMessageEncoding encoding_ = meMIME;
};
