// The structure of a message body, read once for both readings: where its MIME parts and UUE/XXE
// blocks begin and end, their header fields, and their content decoded from its transfer encoding,
// handed on as events while the lines are read. Nothing here decides what a part becomes (a text, an
// attachment file, an error): that is the business of whoever listens (MessageReader), so that the
// design reading and the full reading read one structure and differ only in what they make of it.
#pragma once

#include "common/StringList.h"

#include <string>
#include <string_view>

class TIdMessage;
class TLineSource;

// What can be wrong with a part. The design reading stops at each with its own error; the full
// reading keeps what could be read and marks the part.
enum class TPartDamage {
    HeaderCut, // the message ends inside the part's header
    UnevenBase64, // a base64 line whose length is not a multiple of 4
    UnknownBlockScheme, // a UUE/XXE block whose first line names no alphabet
};

// The damage in words, for a warning: "the message ends inside the part's header", ...
const char *DamageText(TPartDamage damage);

// A part as it begins.
struct TPartStart {
    // The part's header fields as "name=value" entries (look a value up with Fields.Values(name)):
    // empty for a whole body and for a UUE/XXE block, which have no header of their own.
    TStringList Fields;
    // The message's own header describes the part: a single-part body that is one encoded part.
    bool WholeBody = false;
    // A UUE or XXE block, named by its "begin" line.
    bool Block = false;
    std::string BlockName;
};

// Takes the events of one body, in the order the body gives them: text lines of the message's own
// between the parts, and for each part its beginning, its decoded bytes, and its end. A damaged part
// is reported before its beginning (a header the message's end cut off) or between its beginning and
// its end. An exception thrown by a listener ends the reading there.
class TPartEvents
{
public:
    virtual ~TPartEvents() = default;
    // A line of the message's own text, outside every part; the listener may take its bytes.
    virtual void BodyLine(std::string &line) = 0;
    virtual void PartBegins(const TPartStart &part) = 0;
    virtual void PartBytes(std::string_view bytes) = 0;
    virtual void PartEnds() = 0;
    virtual void PartDamaged(TPartDamage damage) = 0;
};

// How the structure is read. Strict is the design's reading of part headers and blocks, byte for
// byte. Lenient reads them as widespread mail writes them: a header ends at a line of blanks and at
// a boundary line; "Name:value" without a blank; a boundary folded onto the next line or given in
// RFC 2231 form; a part of a multipart/digest without a type is a message/rfc822; a multipart that
// never closes ends at its parent's boundary; a short UUE block is read; the transfer encodings are
// the lenient ones (TransferDecoders: invalid quoted-printable kept, uuencoded bodies); and after a damaged base64 line the part's rest is skipped rather than decoded as data.
enum class TPartPolicy { Strict, Lenient };

// Reads the body of message (whose header is applied, its boundary on BoundaryStack) from lines to
// their end, handing events to events. What it decodes is charged to lines (ChargeHeld) before it is
// handed on, and each part its StoredPartCost; a part past MaxMessageParts raises EIdLimitExceeded.
// The message's BoundaryStack follows the nesting as it is read.
void ReadParts(TLineSource &lines, TIdMessage &message, TPartPolicy policy, TPartEvents &events);

// line equals "--" + boundary (and "--" again when closing), letters compared without regard to case.
bool IsBoundaryLine(std::string_view line, std::string_view boundary, bool closing);
